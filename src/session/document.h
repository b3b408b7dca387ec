// The open document: the file's bytes in one buffer (then the scratch area and any extra tiles), its
// file on disk, the watcher of other programs' writes, and the title with its change mark.
#pragma once

#include "core/bit_stream.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace ktm
{

class TScanLocalThread;
struct LoadedFile;

class TDocument : public QObject
{
    Q_OBJECT
public:
    // Size of the zero-filled scratch area laid out behind the file's bytes.
    static constexpr int64_t kWorkspaceAreaSize = 0x10000;

    explicit TDocument(QObject *parent = nullptr);
    ~TDocument() override;

    TBitStream &RomBuffer() { return m_romBuffer; }
    const TBitStream &RomBuffer() const { return m_romBuffer; }
    const QString &CurrentFileName() const { return m_currentFileName; }
    bool FileLoaded() const { return m_fileLoaded; }
    int64_t RomFileSize() const { return m_romFileSize; }
    int64_t ExtraTilesOffset() const { return m_extraTilesOffset; }
    int64_t ExtraTilesSize() const { return m_extraTilesSize; }
    const QString &ExtraTilesFileName() const { return m_extraTilesFile; }
    int64_t LastWriteTimeNs() const { return m_lastWriteTime; }
    TScanLocalThread *changeMonitor() const { return m_changeMonitor.get(); }

    // --- file lifecycle; each throws KtmError and then leaves the document as it was ---
    // Lays a read file out as the document (file bytes, scratch area), watches it, emits fileOpened.
    void open(LoadedFile loaded, const QString &fileName);
    // Reads the file again (false when it no longer exists), drops the undo history, brings extra
    // tiles back, emits fileReloaded.
    bool reload();
    // False when the user cancelled the save through its progress; the file then stays as it was.
    bool SaveFile();
    bool SaveFileAs(const QString &fileName);
    void CloseFile(); // asks nothing; the caller asks first
    // Extra tiles: a tile file laid out behind the scratch area at ExtraTilesOffset; a reload loads the
    // same file again.
    void OpenExtraTiles(const QString &fileName);
    void SaveExtraTiles(const QString &fileName) const;

    // Unsaved changes before the document is replaced or closed: with no file open or nothing changed
    // this is true at once; otherwise the query set by the main window decides (it asks the user,
    // saves when told to, and returns false to stop). Without a query set, true.
    bool confirmUnsavedChanges();
    void setUnsavedChangesQuery(std::function<bool()> query) { m_unsavedQuery = std::move(query); }

    // Progress of a long save: the main window gives a factory that, for a save large enough to take
    // a while, returns a function shown the percentage written that returns false to cancel (and an
    // empty function for short saves).
    using ProgressFactory = std::function<std::function<bool(int percent)>(const QString &label, int64_t size)>;
    void setProgressFactory(ProgressFactory factory) { m_progressFactory = std::move(factory); }

    // Undo and redo of the document's edits; the heartbeat then redraws the views.
    void UndoEdit();
    void RedoEdit();

    // --- title ---
    QString mainTitle() const;
    bool changeMark() const { return m_changeMark; }
    // Editing commands that mark the document changed set the title's mark at once.
    void markChanged();
    void refreshTitle();
    // "Адрес : 000000 / " + file size, the address line after opening.
    QString addressLine() const;
    // Heartbeat: the change mark follows the buffer's checksum; the undo state is announced on change.
    void checkChanges();

signals:
    void fileOpened();
    void fileReloaded();
    void fileClosed();
    void fileSaved();
    void titleChanged(const QString &title);
    void undoStateChanged(bool canUndo, bool canRedo);
    // The open file was written by another program; the main window asks whether to reload.
    void fileChangedOnDisk();
    void extraTilesLoaded();

private:
    void layOut(LoadedFile &loaded);
    void startMonitor();
    void stopMonitor();
    void OnChange(TScanLocalThread *sender);
    void commitSaved(int64_t writeTime);
    // Writes the file part to `fileName` with the progress the factory gives; false when cancelled.
    bool writeFilePart(const QString &fileName);

    TBitStream m_romBuffer;
    QString m_currentFileName;
    bool m_fileLoaded = false;
    int64_t m_romFileSize = 0;
    int64_t m_extraTilesOffset = kWorkspaceAreaSize;
    int64_t m_extraTilesSize = 0;
    QString m_extraTilesFile;
    int64_t m_lastWriteTime = -1;
    std::unique_ptr<TScanLocalThread> m_changeMonitor;
    std::function<bool()> m_unsavedQuery;
    ProgressFactory m_progressFactory;
    bool m_changeMark = false;
    QString m_title;
    bool m_canUndo = false;
    bool m_canRedo = false;
};

} // namespace ktm
