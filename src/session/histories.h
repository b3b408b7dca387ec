// What the program remembers between commands: the recent files, the typed addresses, and the
// bookmarks of the open file (kept in "<file name>.jumplist" in the current folder).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace ktm
{

class IniFile;

class THistories : public QObject
{
    Q_OBJECT
public:
    explicit THistories(IniFile &config, QObject *parent = nullptr);

    const QStringList &FileHistory() const { return m_fileHistory; }
    const QStringList &OffsetHistory() const { return m_offsetHistory; }
    const QStringList &JumpList() const { return m_jumpList; }

    // Start-up, second half: the offset and file histories from the settings file.
    void loadHistories();
    // An address typed into the address input, as typed: moved or inserted at the front, the list cut
    // to "Most Recent Offset Count" entries, and stored in the settings at once.
    void addOffsetHistory(const QString &typed);
    // A file opened from the dialog or the recent list goes to the front of the recent files.
    void addToFileHistory(const QString &fileName);

    // --- bookmarks of the open file ---
    QString jumpListFileName() const { return m_jumpListFile; }
    // Reads the bookmarks of `documentFileName` (named after the file as opened; saving under another
    // name keeps using it).
    void loadJumpList(const QString &documentFileName);
    void clearJumpList();
    // Appends "name :ADDRESS" to the bookmark file as it is now (other running copies may have added
    // lines) and lists the file's lines, then this run's extra-tiles bookmarks. Throws KtmError when the
    // file cannot be read or written (the bookmark stays in the list; an unreadable file is left alone).
    void addBookmark(const QString &name, int64_t address);
    // "EXTRA TILES [offset] :offset", listed but not saved to the bookmark file.
    void addExtraTilesBookmark(int64_t offset);
    // The address of bookmark `index`; throws KtmError naming the line when its address is not hexadecimal.
    int64_t bookmarkAddressAt(int index) const;

signals:
    void fileHistoryChanged();
    void jumpListChanged();

private:
    IniFile &m_config;
    QStringList m_fileHistory;
    QStringList m_offsetHistory;
    QStringList m_jumpList;
    QString m_jumpListFile;
};

} // namespace ktm
