// The settings file: an INI reader/writer whose sections and keys compare without case, whose
// values are raw text, and which keeps unknown lines, comments and order when it rewrites the file.
// Several running copies of the program share one file: each save applies only this object's own
// changes to the file as it is on disk at that moment.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace ktm {

// Largest settings file read. The program's own file holds a few KiB; anything near this is not one.
constexpr int64_t kMaxSettingsFileSize = 16 * 1024 * 1024;

class IniFile
{
public:
    // Reads `path` if it exists; a missing file gives an empty settings set. Something that is not a
    // regular file, is larger than kMaxSettingsFileSize or cannot be read is left alone (never opened
    // when it is not a regular file) and gives an empty set too; readProblem() then says why.
    explicit IniFile(QString path);

    const QString &fileName() const { return m_path; }
    // Why the file was not read, naming it; empty when it was read or does not exist. Such a file is
    // never written either: the settings then live in memory only and saves report this as the error.
    const QString &readProblem() const { return m_readProblem; }
    // Parses INI text: UTF-8, or, when the bytes are not valid UTF-8, windows-1251 (which maps every
    // byte), so that a rewrite gives the same bytes back for everything it does not change. A leading
    // UTF-8 byte-order mark is not part of the first line and is written back as it was.
    // Parsing is a fresh load: no changes are pending afterwards.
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

    // Every write is saved to disk at once (see save()). Returns false when the file could not be
    // written; the value is kept in memory either way.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);

    // Sets the value in memory without saving; save() writes it.
    void setValue(const QString &section, const QString &key, const QString &value);
    // Reads the file as it is now (another copy of the program may have changed it), applies the values
    // set and the keys and sections deleted through this object since it was loaded or last saved, and
    // writes the result through a temporary file renamed over the original (permissions kept). This
    // object then holds what was written. Returns false, changing nothing on disk, when the file cannot
    // be read back or written; the changes stay pending for the next save.
    bool save();
    const QString &lastError() const { return m_error; }

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        QString text;  // the line as read (Other), or the section name / key as spelled
        QString value; // Entry only
    };
    // One change made through this object, replayed over the file's current content on saving.
    struct Change {
        enum Kind { Set, DeleteKey, EraseSection } kind = Set;
        QString section;
        QString key;
        QString value;
    };
    // Text in the file's encoding.
    QByteArray encodeText(const QString &text) const;
    int findSection(const QString &section) const;
    int findKey(int sectionLine, const QString &key) const;
    int sectionEnd(int sectionLine) const;
    // The edits themselves, without recording them.
    void applySet(const QString &section, const QString &key, const QString &value);
    bool applyDeleteKey(const QString &section, const QString &key);
    bool applyEraseSection(const QString &section);
    void apply(const Change &change);
    void record(Change change);

    QString m_path;
    QByteArray m_encoding = "UTF-8";
    bool m_byteOrderMark = false;
    std::vector<Line> m_lines;
    std::vector<Change> m_pending;
    QString m_readProblem;
    QString m_error;
};

} // namespace ktm
