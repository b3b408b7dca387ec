// The character column's translations.
#include "char_translation.h"

#include "core/error.h"
#include "core/file_io.h"
#include "core/ini_file.h"

#include <QFile>
#include <QStringDecoder>

namespace ktm {

// Long display name of a translation kind; any kind outside 0..kTranslationKinds-1 gives an empty
// string.
QString translationName(int kind)
{
    static const char *const names[kTranslationKinds] = {"Windows", "Dos 8 bits", "ASCII 7 bits", "Macintosh",
                                                         "EBCDIC codepage 38", "Custom translation"};
    return kind >= 0 && kind < kTranslationKinds ? QString::fromLatin1(names[kind]) : QString();
}

QString translationShortName(int kind)
{
    static const char *const names[kTranslationKinds] = {"WIN", "DOS", "ASC", "MAC", "BCD", "Cust"};
    return kind >= 0 && kind < kTranslationKinds ? QString::fromLatin1(names[kind]) : QString();
}

// Starts as the identity in both directions, so a custom table that was never loaded changes no
// byte.
TCustomTranslation::TCustomTranslation()
{
    for (int i = 0; i < 256; ++i) FromAnsi[size_t(i)] = ToAnsi[size_t(i)] = uint16_t(i);
}

// Reads both tables from INI text with one key per byte; bytes not listed keep the identity.
void TCustomTranslation::loadText(const QByteArray &text)
{
    IniFile ini{QString()};
    ini.parse(text);
    auto read = [&](const QString &section, std::array<uint16_t, 256> &table) {
        for (int i = 0; i < 256; ++i) {
            // Builds keys such as "0x0A": arg gives "0x0a", toUpper makes "0X0A", and replace
            // restores the lowercase x.
            const QString key = QStringLiteral("0x%1").arg(i, 2, 16, QChar(u'0')).toUpper().replace(u'X', u'x');
            const QString value = ini.readString(section, key).trimmed();
            bool ok = false;
            // Accepts "0x"-prefixed hex or plain decimal, so "0x41" and "65" both give 65.
            int v = value.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) ? value.mid(2).toInt(&ok, 16)
                                                                               : value.toInt(&ok, 10);
            // A missing, unparsable or out-of-range value falls back to the identity for that byte
            // rather than failing the whole load.
            table[size_t(i)] = ok && v >= 0 && v <= 0xFFFF ? uint16_t(v) : uint16_t(i);
        }
    };
    read(QStringLiteral("From_Ansi"), FromAnsi);
    read(QStringLiteral("To_Ansi"), ToAnsi);
}

bool TCustomTranslation::load(const QString &fileName)
{
    // Any status other than Read returns false and leaves the current tables as they were.
    const SmallFile file = readSmallFile(fileName, kMaxSettingsFileSize); // regular files only
    if (file.status != SmallFileStatus::Read) return false;
    loadText(file.bytes);
    return true;
}

// Writes the same INI form loadText reads, with CRLF line ends.
QByteArray TCustomTranslation::saveText() const
{
    QByteArray out;
    auto write = [&](const char *section, const std::array<uint16_t, 256> &table) {
        out += '[';
        out += section;
        out += "]\r\n";
        // Only the low byte of each entry is written: 0x1234 is saved as 0x34, so values above
        // 0xFF do not survive a save and load.
        for (int i = 0; i < 256; ++i)
            out += QStringLiteral("0x%1=0x%2\r\n")
                       .arg(i, 2, 16, QChar(u'0'))
                       .arg(table[size_t(i)] & 0xFF, 2, 16, QChar(u'0'))
                       .toUpper()
                       .replace(QStringLiteral("0X"), QStringLiteral("0x"))
                       .toLatin1();
    };
    write("From_Ansi", FromAnsi);
    write("To_Ansi", ToAnsi);
    return out;
}

bool TCustomTranslation::save(const QString &fileName, QString *why) const
{
    // Replaces the file only once the new one is whole: a failed write keeps the old table.
    const QByteArray text = saveText();
    // writeWholeFile reports failure by throwing KtmError; its message goes to `why` when one is
    // given.
    try {
        writeWholeFile(fileName, reinterpret_cast<const uint8_t *>(text.constData()), text.size());
    } catch (const KtmError &e) {
        if (why) *why = e.message();
        return false;
    }
    return true;
}

// Succeeds only when `current` holds each of 0..255 exactly once; then `other` becomes its
// inverse. Otherwise the message names the lowest byte value that is unused or repeated, and
// `other` is left unchanged.
std::optional<QString> TCustomTranslation::autoCreate(const std::array<uint16_t, 256> &current,
                                                       std::array<uint16_t, 256> &other,
                                                       std::array<bool, 256> *duplicates)
{
    std::array<int, 256> count{};
    // Entries of 256 and above are not counted, so they leave some byte unused and make the check
    // fail.
    for (uint16_t v : current)
        if (v < 256) ++count[v];
    for (int v = 0; v < 256; ++v) {
        if (count[size_t(v)] == 1) continue;
        const QString hex = QStringLiteral("%1").arg(v, 2, 16, QChar(u'0'));
        if (count[size_t(v)] == 0)
            return QStringLiteral("Byte %1 is not used in the table, so i cannot do an 1:1 translation").arg(hex);
        // Marks every index holding the repeated value, e.g. entries 0x10 and 0x20 both holding
        // 0x41 are both flagged; nothing is marked for an unused byte.
        if (duplicates)
            for (int j = 0; j < 256; ++j) (*duplicates)[size_t(j)] = current[size_t(j)] == v;
        return QStringLiteral("Byte %1 is used multiple times, so icannot do an 1:1 translation").arg(hex);
    }
    // Reached only for a full permutation, so each current[j] is below 256 and each slot is
    // written once: current[0x41] == 0x61 sets other[0x61] = 0x41.
    for (int j = 0; j < 256; ++j) other[current[size_t(j)]] = uint16_t(j);
    return std::nullopt;
}

namespace {

// Picks the DOS code page paired with the given ANSI page; any other name gets IBM437.
QString oemFor(const QString &ansi)
{
    const QString a = ansi.toLower();
    if (a == u"windows-1251") return QStringLiteral("IBM866");
    if (a == u"windows-1250") return QStringLiteral("IBM852");
    if (a == u"windows-1253") return QStringLiteral("IBM869");
    return QStringLiteral("IBM437");
}

QString macFor(const QString &ansi)
{
    return ansi.toLower() == u"windows-1251" ? QStringLiteral("x-mac-cyrillic") : QStringLiteral("macintosh");
}

} // namespace

TCharTranslation::TCharTranslation(const QString &ansiCodePage) { setAnsiCodePage(ansiCodePage); }

// Builds the byte-to-character table of a codec; an unknown codec name gives `fallback`, or
// printable ASCII only when there is none.
TCharTranslation::CodePage TCharTranslation::build(const QString &name, const CodePage *fallback)
{
    CodePage page;
    QStringDecoder probe(name.toLatin1().constData());
    if (!probe.isValid()) {
        if (fallback) return *fallback;
        for (int b = 0x20; b < 0x7F; ++b) page.chars[size_t(b)] = char16_t(b);
        return page;
    }
    for (int b = 0; b < 256; ++b) {
        // A fresh decoder for each byte keeps one byte's leftover state from affecting the next.
        QStringDecoder dec(name.toLatin1().constData());
        const char byte = char(b);
        const QString s = dec.decode(QByteArrayView(&byte, 1));
        // Bytes that do not decode to exactly one UTF-16 unit are left unfilled.
        if (s.size() != 1) continue;
        const QChar c = s.at(0);
        // Control characters, the C1 range, the replacement character and non-printable characters
        // stay unfilled, so no byte maps to them.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c == QChar::ReplacementCharacter ||
            !c.isPrint())
            continue;
        page.chars[size_t(b)] = c.unicode();
    }
    return page;
}

// Fills the pages in kind order: ANSI, OEM, plain ASCII, Mac and EBCDIC. The custom kind has no
// page here; toChar and fromChar run it through the ANSI page.
void TCharTranslation::setAnsiCodePage(const QString &ansiCodePage)
{
    CodePage ascii;
    for (int b = 0x20; b < 0x7F; ++b) ascii.chars[size_t(b)] = char16_t(b);
    m_pages[0] = build(ansiCodePage, &ascii);
    m_pages[1] = build(oemFor(ansiCodePage), &ascii);
    m_pages[2] = ascii;
    CodePage mac = build(macFor(ansiCodePage), nullptr);
    // A Mac page with nothing at 0x41 counts as failed (build had no fallback), and plain
    // "macintosh" with the ASCII fallback is used.
    m_pages[3] = mac.chars[0x41] ? mac : build(QStringLiteral("macintosh"), &ascii);
    m_pages[4] = build(QStringLiteral("IBM037"), &ascii);
}

const TCharTranslation::CodePage &TCharTranslation::page(int kind) const
{
    // Kinds outside 0..4 read the ANSI page.
    return m_pages[kind >= 0 && kind < 5 ? kind : 0];
}

// Linear search in which the lowest matching byte wins; a null character is never matched, so
// unfilled entries are never returned.
std::optional<uint8_t> TCharTranslation::reverse(const CodePage &p, QChar c) const
{
    if (c.isNull()) return std::nullopt;
    for (int b = 0; b < 256; ++b)
        if (p.chars[size_t(b)] == c.unicode()) return uint8_t(b);
    return std::nullopt;
}

QChar TCharTranslation::toChar(int kind, uint8_t b) const
{
    // A custom byte goes through ToAnsi and is shown with the ANSI page; entries of 256 and above
    // show nothing.
    if (kind == int(TTranslationKind::Custom)) {
        const uint16_t ansi = m_custom.ToAnsi[b];
        return ansi < 256 ? QChar(m_pages[0].chars[ansi]) : QChar();
    }
    return QChar(page(kind).chars[b]);
}

std::optional<uint8_t> TCharTranslation::fromChar(int kind, QChar c) const
{
    // Reverses toChar: the character is found in the ANSI page, then mapped through FromAnsi,
    // keeping the low 8 bits.
    if (kind == int(TTranslationKind::Custom)) {
        const auto ansi = reverse(m_pages[0], c);
        if (!ansi) return std::nullopt;
        return uint8_t(m_custom.FromAnsi[*ansi] & 0xFF);
    }
    return reverse(page(kind), c);
}

// Re-encodes a byte through its character; a byte with no character in `from`, or whose character
// has no byte in `to`, comes back unchanged.
uint8_t TCharTranslation::convert(int from, int to, uint8_t b) const
{
    const QChar c = toChar(from, b);
    if (c.isNull()) return b;
    return fromChar(to, c).value_or(b);
}

// Maps each byte to the byte of its lowercase character in the same kind, and to itself when there
// is no character, no case change or no byte for the lowercase form.
std::array<uint8_t, 256> TCharTranslation::foldTable(int kind) const
{
    std::array<uint8_t, 256> fold{};
    for (int b = 0; b < 256; ++b) {
        fold[size_t(b)] = uint8_t(b);
        const QChar c = toChar(kind, uint8_t(b));
        if (c.isNull()) continue;
        const QChar lower = c.toLower();
        if (lower != c)
            if (const auto l = fromChar(kind, lower)) fold[size_t(b)] = *l;
    }
    return fold;
}

// Characters with no byte in the kind become '?'; one output byte is reserved per UTF-16 unit.
QByteArray TCharTranslation::encode(int kind, const QString &text) const
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) out += char(fromChar(kind, c).value_or(uint8_t('?')));
    return out;
}

} // namespace ktm
