// The settings file: an INI reader/writer whose sections and keys compare without case, whose
// values are raw text, and which keeps unknown lines, comments and order when it rewrites the file.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace ktm {

class IniFile
{
public:
    // Reads `path` if it exists; a missing or unreadable file gives an empty settings set.
    explicit IniFile(QString path);

    const QString &fileName() const { return m_path; }
    // Parses INI text: UTF-8, or, when the bytes are not valid UTF-8, windows-1251 (which maps every
    // byte), so that a rewrite gives the same bytes back for everything it does not change.
    // Used by the constructor and by tests and fuzzers.
    void parse(const QByteArray &text);
    QByteArray serialize() const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    // Decimal, "$" or "0x" hexadecimal, optional sign; anything else gives the default.
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;

    // Every write is saved to disk at once (write to a temporary file, then rename over the original).
    // Returns false when the file could not be written; the value is kept in memory either way.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);

    // Sets the value in memory without saving; save() writes everything.
    void setValue(const QString &section, const QString &key, const QString &value);
    bool save() const;
    const QString &lastError() const { return m_error; }

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        QString text;  // the line as read (Other), or the section name / key as spelled
        QString value; // Entry only
    };
    int findSection(const QString &section) const;
    int findKey(int sectionLine, const QString &key) const;
    int sectionEnd(int sectionLine) const;

    QString m_path;
    QByteArray m_encoding = "UTF-8";
    std::vector<Line> m_lines;
    mutable QString m_error;
};

} // namespace ktm
