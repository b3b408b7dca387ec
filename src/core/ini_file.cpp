// INI settings file reader/writer that keeps everything it does not understand.
#include "ini_file.h"

#include "error.h"
#include "file_io.h"

#include <QLockFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace ktm {

namespace {

const QByteArray kUtf8ByteOrderMark("\xEF\xBB\xBF");

// How long a save waits for another copy of the program that is saving the same file.
constexpr int kSaveLockWaitMs = 2000;

// Why a settings file was not read, or empty when it was read or is missing.
QString unreadReason(const QString &path, const SmallFile &file)
{
    switch (file.status) {
    case SmallFileStatus::Read:
    case SmallFileStatus::Missing:
        return {};
    case SmallFileStatus::NotRegular:
        return QStringLiteral("The settings file \"%1\" is not a regular file and was not read.").arg(path);
    case SmallFileStatus::TooLarge:
        return QStringLiteral("The settings file \"%1\" is larger than %2 MiB and was not read.")
            .arg(path)
            .arg(kMaxSettingsFileSize / (1024 * 1024));
    case SmallFileStatus::Failed:
        break;
    }
    return QStringLiteral("The settings file \"%1\" cannot be read. %2").arg(path, file.error);
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path))
{
    if (m_path.isEmpty())
        return;
    const SmallFile file = readSmallFile(m_path, kMaxSettingsFileSize);
    if (file.status == SmallFileStatus::Read)
        parse(file.bytes);
    else
        m_readProblem = unreadReason(m_path, file);
}

void IniFile::parse(const QByteArray &input)
{
    m_lines.clear();
    m_pending.clear();
    // The mark says how the file is encoded; it belongs to no line, and a rewrite keeps it.
    m_byteOrderMark = input.startsWith(kUtf8ByteOrderMark);
    const QByteArray text = m_byteOrderMark ? input.mid(kUtf8ByteOrderMark.size()) : input;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString all = utf8.decode(text);
    m_encoding = "UTF-8";
    if (utf8.hasError()) {
        QStringDecoder legacy("windows-1251", QStringConverter::Flag::ConvertInitialBom);
        if (legacy.isValid()) {
            all = legacy.decode(text);
            m_encoding = "windows-1251";
        }
    }
    const QStringList rows = all.split(QLatin1Char('\n'));
    for (int i = 0; i < rows.size(); ++i) {
        QString row = rows[i];
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        if (i == rows.size() - 1 && row.isEmpty())
            break; // the newline that ends the last line
        Line line;
        const QString t = row.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')) && t.size() >= 2) {
            line.kind = Line::Section;
            line.text = t.mid(1, t.size() - 2).trimmed();
        } else if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#')) &&
                   t.indexOf(QLatin1Char('=')) > 0) {
            const int eq = t.indexOf(QLatin1Char('='));
            line.kind = Line::Entry;
            line.text = t.left(eq).trimmed();
            line.value = t.mid(eq + 1).trimmed();
        } else {
            line.text = row; // comments, blank and malformed lines are kept as they are
        }
        // A first key whose text begins with the mark's bytes would be written at the very start of the
        // file, where the next read takes them for a mark: such a line is kept exactly as it was.
        if (i == 0 && line.kind == Line::Entry && encodeText(line.text.left(3)).startsWith(kUtf8ByteOrderMark)) {
            line.kind = Line::Other;
            line.text = row;
            line.value.clear();
        }
        m_lines.push_back(std::move(line));
    }
}

QByteArray IniFile::serialize() const
{
    QString out;
    for (const Line &l : m_lines) {
        switch (l.kind) {
        case Line::Section:
            out += QLatin1Char('[') + l.text + QLatin1Char(']');
            break;
        case Line::Entry:
            out += l.text + QLatin1Char('=') + l.value;
            break;
        case Line::Other:
            out += l.text;
            break;
        }
        out += QLatin1String("\r\n");
    }
    const QByteArray mark = m_byteOrderMark ? kUtf8ByteOrderMark : QByteArray();
    if (m_encoding == "UTF-8")
        return mark + out.toUtf8();
    // A file read in the legacy code page is written back in it, unless the next read would take it
    // differently: when the bytes happen to be valid UTF-8 (a rewrite can drop or join the bytes that made
    // them invalid) they would be read as UTF-8, and characters the code page lacks would be lost. The text
    // is then written as UTF-8, which reads back as exactly this text.
    QStringEncoder legacy(m_encoding.constData());
    QStringDecoder back(m_encoding.constData());
    if (!legacy.isValid() || !back.isValid())
        return mark + out.toUtf8();
    const QByteArray bytes = legacy.encode(out);
    if (QString(back.decode(bytes)) != out)
        return mark + out.toUtf8();
    bool ascii = true;
    for (const char c : bytes)
        ascii = ascii && uchar(c) < 0x80;
    if (!ascii) {
        QStringDecoder check(QStringDecoder::Utf8);
        const QString decoded = check.decode(bytes); // decoding happens only when the result is taken
        if (!check.hasError())
            return mark + out.toUtf8();
    }
    return mark + bytes;
}

QByteArray IniFile::encodeText(const QString &text) const
{
    if (m_encoding != "UTF-8") {
        QStringEncoder legacy(m_encoding.constData());
        if (legacy.isValid())
            return legacy.encode(text);
    }
    return text.toUtf8();
}

int IniFile::findSection(const QString &section) const
{
    for (int i = 0; i < int(m_lines.size()); ++i)
        if (m_lines[i].kind == Line::Section && m_lines[i].text.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < int(m_lines.size()) && m_lines[i].kind != Line::Section)
        ++i;
    return i;
}

int IniFile::findKey(int sectionLine, const QString &key) const
{
    if (sectionLine < 0)
        return -1;
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry && m_lines[i].text.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findKey(findSection(section), key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line &l : m_lines)
        if (l.kind == Line::Section && !out.contains(l.text, Qt::CaseInsensitive))
            out << l.text;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    for (int i = s + 1; i < sectionEnd(s); ++i)
        if (m_lines[i].kind == Line::Entry)
            out << m_lines[i].text;
    return out;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const int k = findKey(findSection(section), key);
    return k >= 0 ? m_lines[k].value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    QString s = readString(section, key).trimmed();
    if (s.isEmpty())
        return def;
    bool neg = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        neg = s.startsWith(QLatin1Char('-'));
        s = s.mid(1);
    }
    bool ok = false;
    qlonglong v = 0;
    if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toLongLong(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toLongLong(&ok, 16);
    else if (!s.isEmpty() && s[0].isDigit())
        v = s.toLongLong(&ok, 10);
    if (!ok)
        return def;
    if (neg)
        v = -v;
    if (v < INT_MIN || v > qlonglong(UINT_MAX))
        return def;
    return int(uint32_t(v)); // a colour word of 0xFFFFFFFF still reads as the same 32 bits
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::applySet(const QString &section, const QString &key, const QString &value)
{
    int s = findSection(section);
    if (s < 0) {
        Line sec;
        sec.kind = Line::Section;
        sec.text = section;
        m_lines.push_back(sec);
        s = int(m_lines.size()) - 1;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        m_lines[k].value = value;
        return;
    }
    // After the section's last entry, so that blank lines and comments that follow it stay below.
    int insertAt = s + 1;
    for (int i = s + 1; i < sectionEnd(s); ++i)
        if (m_lines[i].kind == Line::Entry)
            insertAt = i + 1;
    Line e;
    e.kind = Line::Entry;
    e.text = key;
    e.value = value;
    m_lines.insert(m_lines.begin() + insertAt, e);
}

bool IniFile::applyDeleteKey(const QString &section, const QString &key)
{
    const int k = findKey(findSection(section), key);
    if (k < 0)
        return false;
    m_lines.erase(m_lines.begin() + k);
    return true;
}

bool IniFile::applyEraseSection(const QString &section)
{
    const int s = findSection(section);
    if (s < 0)
        return false;
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + sectionEnd(s));
    return true;
}

void IniFile::apply(const Change &change)
{
    switch (change.kind) {
    case Change::Set:
        applySet(change.section, change.key, change.value);
        break;
    case Change::DeleteKey:
        applyDeleteKey(change.section, change.key);
        break;
    case Change::EraseSection:
        applyEraseSection(change.section);
        break;
    }
}

void IniFile::record(Change change)
{
    // A later change of the same key, or the erasure of its whole section, supersedes earlier ones.
    const auto superseded = [&change](const Change &c) {
        if (c.section.compare(change.section, Qt::CaseInsensitive) != 0)
            return false;
        return change.kind == Change::EraseSection ||
               (c.kind != Change::EraseSection && c.key.compare(change.key, Qt::CaseInsensitive) == 0);
    };
    std::erase_if(m_pending, superseded);
    m_pending.push_back(std::move(change));
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    applySet(section, key, value);
    record({Change::Set, section, key, value});
}

bool IniFile::save()
{
    m_error.clear();
    if (m_path.isEmpty()) {
        m_pending.clear();
        return true;
    }
    if (!m_readProblem.isEmpty()) {
        m_error = m_readProblem; // never written over: it could be a pipe, a device or someone's data
        return false;
    }
    // One copy of the program at a time reads, changes and replaces the file. Without the lock (a
    // folder that takes no lock file, a copy that hangs) the save goes on: the window is short.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.tryLock(kSaveLockWaitMs);
    const SmallFile file = readSmallFile(m_path, kMaxSettingsFileSize);
    IniFile current{QString()};
    if (file.status == SmallFileStatus::Read) {
        current.parse(file.bytes);
    } else if (file.status == SmallFileStatus::Missing) {
        current.m_encoding = m_encoding;
        current.m_byteOrderMark = m_byteOrderMark;
    } else {
        m_error = unreadReason(m_path, file);
        return false;
    }
    for (const Change &c : m_pending)
        current.apply(c);
    const QByteArray bytes = current.serialize();
    try {
        writeWholeFile(m_path, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
    } catch (const KtmError &e) {
        m_error = e.message();
        return false;
    }
    m_lines = std::move(current.m_lines);
    m_encoding = current.m_encoding;
    m_byteOrderMark = current.m_byteOrderMark;
    m_pending.clear();
    return true;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    setValue(section, key, value);
    return save();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    if (!applyDeleteKey(section, key))
        return true;
    record({Change::DeleteKey, section, key, {}});
    return save();
}

bool IniFile::eraseSection(const QString &section)
{
    if (!applyEraseSection(section))
        return true;
    record({Change::EraseSection, section, {}, {}});
    return save();
}

} // namespace ktm
