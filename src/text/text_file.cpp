// Text files in a named code page, through Qt's ICU-backed converters.
#include "text_file.h"

#include "core/error.h"
#include "core/file_io.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace ktm {

namespace {

// Qt is given the name as Latin-1 bytes. A name it cannot convert falls back to the default code
// page, so decoding always runs with a usable decoder; isValidCodePage is how a caller learns the
// name was refused.
QStringDecoder decoderFor(const QString &codePage)
{
    QStringDecoder d(codePage.toLatin1().constData());
    if (!d.isValid())
        d = QStringDecoder(defaultCodePage().toLatin1().constData());
    return d;
}

// Mirrors decoderFor: an unknown code page name encodes in the default code page instead.
QStringEncoder encoderFor(const QString &codePage)
{
    QStringEncoder e(codePage.toLatin1().constData());
    if (!e.isValid())
        e = QStringEncoder(defaultCodePage().toLatin1().constData());
    return e;
}

} // namespace

// The answer comes from building a decoder alone; no encoder is tried.
bool isValidCodePage(const QString &codePage)
{
    return QStringDecoder(codePage.toLatin1().constData()).isValid();
}

QString decodeText(const QByteArray &bytes, const QString &codePage)
{
    auto d = decoderFor(codePage);
    return d.decode(bytes);
}

QByteArray encodeText(const QString &text, const QString &codePage)
{
    auto e = encoderFor(codePage);
    return e.encode(text);
}

QString decodeTextFile(const QByteArray &bytes, const QString &codePage, bool *utf8)
{
    // The mark is the three bytes EF BB BF. They are skipped before decoding, so the text never
    // starts with U+FEFF. `utf8` is written on both paths and is false when there is no mark.
    const bool mark = bytes.startsWith("\xEF\xBB\xBF");
    if (utf8) *utf8 = mark;
    if (mark) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return decodeText(bytes, codePage);
}

QString decodeTableFile(const QByteArray &bytes, const QString &codePage, bool *utf8)
{
    // A file with a mark goes straight to decodeTextFile. A file with no byte above 0x7F also goes
    // there and is read in the code page, with `utf8` reported false.
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        const bool high = std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) > 0x7F; });
        if (high) {
            // Valid UTF-8 reads back to the same bytes; a malformed or cut sequence does not.
            QString text = QString::fromUtf8(bytes);
            // Example: D0 90 decodes to one Cyrillic letter and encodes back to D0 90, so the file
            // is UTF-8. A lone C0 decodes to U+FFFD, which encodes as EF BF BD, so the file falls
            // through to the code page.
            if (text.toUtf8() == bytes) {
                if (utf8) *utf8 = true;
                return text;
            }
        }
    }
    return decodeTextFile(bytes, codePage, utf8);
}

namespace {

QString readFileText(const QString &path, const QString &codePage, bool *utf8, bool table)
{
    // 256 << 20 is 268435456 bytes, the 256 MiB limit that the TooLarge message names.
    const SmallFile file = readSmallFile(path, int64_t(256) << 20);
    switch (file.status) {
    case SmallFileStatus::Read:
        return table ? decodeTableFile(file.bytes, codePage, utf8) : decodeTextFile(file.bytes, codePage, utf8);
    case SmallFileStatus::Missing:
        throw KtmError(QStringLiteral("Файл «%1» не найден.").arg(path));
    case SmallFileStatus::NotRegular:
        throw KtmError(QStringLiteral("«%1» — не обычный файл.").arg(path));
    case SmallFileStatus::TooLarge:
        throw KtmError(QStringLiteral("Файл «%1» слишком велик (больше 256 МБ).").arg(path));
    // Failed leaves the switch and reaches the throw below, together with the error text that
    // readSmallFile reported.
    case SmallFileStatus::Failed:
        break;
    }
    throw KtmError(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(path, file.error));
}

} // namespace

QString readTextFile(const QString &path, const QString &codePage, bool *utf8)
{
    return readFileText(path, codePage, utf8, false);
}

QString readTableFile(const QString &path, const QString &codePage, bool *utf8)
{
    return readFileText(path, codePage, utf8, true);
}

void writeBytesFile(const QString &path, const QByteArray &bytes)
{
    writeWholeFile(path, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
}

bool encodeTextChecked(const QString &text, const QString &codePage, bool utf8, QByteArray &out,
                       qsizetype *badIndex)
{
    // The UTF-8 form always carries the byte-order mark, so decodeTextFile reads it back as UTF-8.
    if (utf8) {
        out = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
        // Lone surrogates cannot be written as UTF-8.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // A high surrogate directly followed by a low one is a valid pair and both are
            // skipped. Any other surrogate is refused: for "a", U+D800, "b", `badIndex` is 1.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            if (c.isSurrogate()) {
                if (badIndex) *badIndex = i;
                return false;
            }
        }
        return true;
    }
    out = encodeText(text, codePage);
    // A character the code page lacks comes out as a substitute: decoding back shows where.
    const QString back = decodeText(out, codePage);
    if (back == text) return true;
    if (badIndex) {
        qsizetype i = 0;
        while (i < text.size() && i < back.size() && text[i] == back[i]) ++i;
        *badIndex = i;
    }
    return false;
}

QStringList decodeTextLines(const QByteArray &bytes, const QString &codePage)
{
    // "a\r\nb\r\n" splits into "a", "b" and an empty string. The empty last item is dropped and
    // each CR is chopped, giving two lines. Empty bytes give an empty list.
    QStringList lines = decodeText(bytes, codePage).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

bool readTextLines(const QString &path, const QString &codePage, QStringList &lines, QString *error)
{
    QFile f(path);
    // Unlike readTextFile, this path has no size limit, does not throw and does not look for a
    // byte-order mark.
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    lines = decodeTextLines(f.readAll(), codePage);
    return true;
}

bool writeTextLines(const QString &path, const QString &codePage, const QStringList &lines, QString *error)
{
    QString all;
    // Every line gets CR LF, the last one included. An empty list writes an empty file.
    for (const QString &l : lines)
        all += l + QLatin1String("\r\n");
    // A character the code page lacks is reported, never written as a substitute.
    QByteArray bytes;
    qsizetype bad = 0;
    // `utf8` is false, so the lines are always written in the code page and never as UTF-8.
    if (!encodeTextChecked(all, codePage, false, bytes, &bad)) {
        if (error)
            *error = QStringLiteral("Символ «%1» нельзя записать в кодовой странице %2.").arg(all.mid(bad, 1), codePage);
        return false;
    }
    // A failed write is turned into a false result with the exception's message, so callers of
    // this function need no try block.
    try {
        writeWholeFile(path, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
    } catch (const KtmError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

} // namespace ktm
