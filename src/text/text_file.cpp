// Text files in a named code page, through Qt's ICU-backed converters.
#include "text_file.h"

#include "core/error.h"
#include "core/file_io.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace ktm {

namespace {

QStringDecoder decoderFor(const QString &codePage)
{
    QStringDecoder d(codePage.toLatin1().constData());
    if (!d.isValid())
        d = QStringDecoder(defaultCodePage().toLatin1().constData());
    return d;
}

QStringEncoder encoderFor(const QString &codePage)
{
    QStringEncoder e(codePage.toLatin1().constData());
    if (!e.isValid())
        e = QStringEncoder(defaultCodePage().toLatin1().constData());
    return e;
}

} // namespace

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

QStringList decodeTextLines(const QByteArray &bytes, const QString &codePage)
{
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
    for (const QString &l : lines)
        all += l + QLatin1String("\r\n");
    const QByteArray bytes = encodeText(all, codePage);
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
