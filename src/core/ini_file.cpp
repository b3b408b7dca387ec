// INI settings file reader/writer that keeps everything it does not understand.
#include "ini_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace ktm {

IniFile::IniFile(QString path) : m_path(std::move(path))
{
    QFile f(m_path);
    if (!m_path.isEmpty() && f.open(QIODevice::ReadOnly))
        parse(f.readAll());
}

void IniFile::parse(const QByteArray &text)
{
    m_lines.clear();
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
    if (m_encoding != "UTF-8") {
        QStringEncoder legacy(m_encoding.constData());
        if (legacy.isValid())
            return legacy.encode(out);
    }
    return out.toUtf8();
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

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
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

bool IniFile::save() const
{
    m_error.clear();
    if (m_path.isEmpty())
        return true;
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(serialize()) < 0 || !f.commit()) {
        m_error = f.errorString();
        return false;
    }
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
    const int k = findKey(findSection(section), key);
    if (k < 0)
        return true;
    m_lines.erase(m_lines.begin() + k);
    return save();
}

bool IniFile::eraseSection(const QString &section)
{
    const int s = findSection(section);
    if (s < 0)
        return true;
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + sectionEnd(s));
    return save();
}

} // namespace ktm
