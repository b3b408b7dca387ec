// The program-wide state every window observes: the open document and its file lifecycle, the
// settings file, the histories and the 50 ms heartbeat that refreshes the views.
#pragma once

#include "core/bit_stream.h"
#include "core/common.h"
#include "core/ini_file.h"
#include "core/palette.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace ktm {

class TScanLocalThread;
struct LoadedFile;

// Settings sections and keys.
namespace cfg {
inline const QString kMain = QStringLiteral("KORVEL TILE MAPPER");
inline const QString kMainAlt = QStringLiteral("Korvel Tile Mapper");
inline const QString kFileHistory = QStringLiteral("File History");
inline const QString kOffsetHistory = QStringLiteral("Offset String History");
} // namespace cfg

class TSession : public QObject
{
    Q_OBJECT
public:
    // How a file reached the program: the dialog and the recent-files list know more extensions.
    enum class OpenVariant { Dialog, CommandLine, Drop };

    // Size of the zero-filled scratch area laid out behind the file's bytes.
    static constexpr int64_t kWorkspaceAreaSize = 0x10000;

    explicit TSession(const QString &settingsPath, QObject *parent = nullptr);
    ~TSession() override;

    // --- document state ---
    TBitStream &RomBuffer() { return m_romBuffer; }
    const QString &CurrentFileName() const { return m_currentFileName; }
    bool FileLoaded() const { return m_fileLoaded; }
    int64_t RomFileSize() const { return m_romFileSize; }
    int64_t ExtraTilesOffset() const { return m_extraTilesOffset; }
    int64_t ExtraTilesSize() const { return m_extraTilesSize; }
    const QStringList &FileHistory() const { return m_fileHistory; }
    const QStringList &OffsetHistory() const { return m_offsetHistory; }
    QStringList &OffsetHistoryRef() { return m_offsetHistory; }
    const QStringList &JumpList() const { return m_jumpList; }
    int64_t LastWriteTimeNs() const { return m_lastWriteTime; }
    TScanLocalThread *changeMonitor() const { return m_changeMonitor.get(); }

    // --- format state (the tile viewer's format box index) ---
    int TileType() const { return m_tileType; }
    void setTileType(int value);

    // --- the colour table and its selectors (follows TileType) ---
    TPaletteState &Palette() { return m_palette; }

    // --- settings ---
    IniFile &Config() { return m_config; }
    // Code page of every text file the program reads and writes.
    QString codePage() const;

    static int FormatForExtension(const QString &fileName, OpenVariant variant);

    // Start-up, second half: the offset and file histories from the settings file.
    void loadHistories();

    // --- file lifecycle; each throws KtmError and then leaves the open document as it was ---
    void OpenFile(const QString &fileName);     // dialog and recent list: history, format, companion palette
    void DragOpenFile(const QString &fileName); // dropped: no history, no palette
    void CommandLineOpen(const QString &fileName);
    void ReloadFile();                          // does nothing when the file no longer exists
    void SaveFile();
    void SaveFileAs(const QString &fileName);
    void CloseFile();                           // asks nothing; the window asks first
    // A file dropped onto the main window or the tile viewer: flash the main window, then open it.
    void dropFile(const QString &fileName);

    // --- title and heartbeat ---
    QString mainTitle() const;
    bool changeMark() const { return m_changeMark; }
    // Editing commands that mark the document changed set the title's mark at once.
    void markChanged();
    // "Адрес : 000000 / " + file size, the address line after opening.
    QString addressLine() const;
    int dashOffset() const { return m_dashOffset; }
    QTimer &heartbeat() { return m_timer; }
    void tmr1Timer();

signals:
    void fileOpened();   // a file was laid out (open, drop, command line)
    void fileReloaded();
    void fileClosed();
    void fileSaved();
    void titleChanged(const QString &title);
    void fileHistoryChanged();
    void jumpListChanged();
    void tileTypeChanged(int tileType);
    void undoStateChanged(bool canUndo, bool canRedo);
    void redrawRequested(); // the buffer changed under the views (undo, redo, editor writes)
    void dashOffsetChanged(int offset);
    // The open file was written by another program; the main window asks whether to reload.
    void fileChangedOnDisk();
    void alertRequested(); // flash the main window once

private:
    void ROMopen(LoadedFile loaded, const QString &fileName);
    void layOut(LoadedFile &loaded);
    void startMonitor();
    void stopMonitor();
    void OnChange(TScanLocalThread *sender);
    void addToFileHistory(const QString &fileName);
    void loadJumpList();
    void refreshTitle();
    void commitSaved(int64_t writeTime);

    IniFile m_config;
    TBitStream m_romBuffer;
    QString m_currentFileName;
    bool m_fileLoaded = false;
    bool m_modified = false; // the main window's own flag, cleared by open and reload
    int64_t m_romFileSize = 0;
    int64_t m_extraTilesOffset = kWorkspaceAreaSize;
    int64_t m_extraTilesSize = 0;
    int64_t m_lastWriteTime = -1;
    QStringList m_fileHistory;
    QStringList m_offsetHistory;
    QStringList m_jumpList;
    std::unique_ptr<TScanLocalThread> m_changeMonitor;
    int m_tileType = tt2bitNES;
    TPaletteState m_palette;

    bool m_changeMark = false;
    QString m_title;
    bool m_canUndo = false;
    bool m_canRedo = false;
    int m_dashOffset = 0;
    QTimer m_timer;
};

} // namespace ktm
