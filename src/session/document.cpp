// The open document and its file lifecycle: open, reload, save, save as, close, extra tiles, and the
// watcher that notices other programs' writes.
#include "document.h"

#include "core/common.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/file_monitor.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace ktm
{

namespace
{

QString fileNamePart(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

TDocument::TDocument(QObject *parent) : QObject(parent), m_title(programTitle()) {}

TDocument::~TDocument()
{
    stopMonitor();
}

void TDocument::layOut(LoadedFile &loaded)
{
    // The buffer holds the file's bytes followed by the zero-filled scratch area, and extra tiles
    // start right after that. For example, a 0x80000-byte file gives a 0x90000-byte buffer with
    // ExtraTilesOffset 0x90000. The undo history is cleared first so that no step points into the
    // old contents. markSaved then makes the new contents the unchanged baseline.
    const int64_t r = loaded.fileSize;
    m_romBuffer.ClearUndoBuffer();
    m_romBuffer.adoptBlock(std::move(loaded.block), r + kWorkspaceAreaSize);
    m_romBuffer.seedChecksums(r, std::move(loaded.blockCrcs));
    m_romBuffer.markSaved();
    m_romFileSize = r;
    m_extraTilesOffset = r + kWorkspaceAreaSize;
    m_extraTilesSize = 0;
    m_lastWriteTime = loaded.writeTimeNs;
    m_changeMark = false;
}

void TDocument::open(LoadedFile loaded, const QString &fileName)
{
    stopMonitor();
    m_currentFileName = fileName;
    // The watcher is restarted under the new name before the bytes are laid out.
    startMonitor();
    layOut(loaded);
    m_extraTilesFile.clear();
    m_fileLoaded = true;
    refreshTitle();
    emit fileOpened();
}

bool TDocument::reload()
{
    if (!m_fileLoaded || !QFileInfo::exists(m_currentFileName)) return false;
    LoadedFile loaded = readWholeFile(m_currentFileName, kWorkspaceAreaSize);
    layOut(loaded);
    refreshTitle();
    emit fileReloaded();
    // Extra tiles that were loaded come back; a file that has gone since is reported.
    if (!m_extraTilesFile.isEmpty()) OpenExtraTiles(m_extraTilesFile);
    return true;
}

void TDocument::OpenExtraTiles(const QString &fileName)
{
    if (!m_fileLoaded) return;
    LoadedFile loaded = readWholeFile(fileName, 0);
    const int64_t size = loaded.fileSize;
    // Positions stay within signed 32-bit byte indexes.
    if (m_extraTilesOffset + size > 0x7FFFFFFF)
        throw KtmError(
            QStringLiteral("Cannot load extra tiles \"%1\": the document would be too large.").arg(fileName));
    // Grow and fill the buffer first: if memory runs out nothing else has changed.
    m_romBuffer.setSize(m_extraTilesOffset + size);
    // An empty file copies nothing but is still recorded, so a reload opens it again.
    if (size > 0)
        memcpy(m_romBuffer.bytesForWrite(m_extraTilesOffset, size), loaded.block.get(),
               size_t(size));
    m_extraTilesSize = size;
    m_extraTilesFile = fileName;
    emit extraTilesLoaded();
}

void TDocument::SaveExtraTiles(const QString &fileName) const
{
    if (!m_fileLoaded || m_extraTilesSize <= 0) return;
    // Only what the buffer still holds past the offset is written. A negative remainder becomes a
    // zero-length write.
    const int64_t size = std::min(m_extraTilesSize, m_romBuffer.size() - m_extraTilesOffset);
    writeWholeFile(fileName, m_romBuffer.constBytes() + m_extraTilesOffset, std::max<int64_t>(size, 0));
}

void TDocument::commitSaved(int64_t writeTime)
{
    m_lastWriteTime = writeTime;
    m_romBuffer.setRomSize(m_romFileSize);
    m_romBuffer.markSaved();
    m_changeMark = false;
    refreshTitle();
    emit fileSaved();
}

bool TDocument::writeFilePart(const QString &fileName)
{
    // Only the file part is written, never the scratch area or extra tiles. The min guards against
    // a buffer shorter than the recorded file size.
    const int64_t size = std::min(m_romFileSize, m_romBuffer.size());
    const std::function<bool(int)> step =
        m_progressFactory ? m_progressFactory(tr("Сохранение %1...").arg(QFileInfo(fileName).fileName()), size)
                          : std::function<bool(int)>();
    if (!step)
        return writeWholeFile(fileName, m_romBuffer.constBytes(), size);
    return writeWholeFile(fileName, m_romBuffer.constBytes(), size,
                          [&](int64_t written) { return step(int(written * 100 / std::max<int64_t>(size, 1))); });
}

bool TDocument::SaveFile()
{
    if (!m_fileLoaded) return false;
    // The watcher is paused so the document's own write is not reported as another program's. If
    // the write throws, it is resumed and the error passes on.
    if (m_changeMonitor) m_changeMonitor->setPause(true);
    bool saved = false;
    try {
        saved = writeFilePart(m_currentFileName);
    } catch (...) {
        if (m_changeMonitor) m_changeMonitor->setPause(false);
        throw;
    }
    // The write time is read before resuming, and commitSaved stores it. A later notice carrying
    // that same time is then dropped by OnChange.
    const int64_t t = fileWriteTimeNs(m_currentFileName);
    if (m_changeMonitor) m_changeMonitor->setPause(false);
    // A cancelled save commits nothing, so the title keeps its change mark.
    if (saved)
        commitSaved(t);
    return saved;
}

bool TDocument::SaveFileAs(const QString &fileName)
{
    if (!m_fileLoaded) return false;
    if (!writeFilePart(fileName))
        return false;
    // The watcher switches to the new name only after the write has succeeded.
    stopMonitor();
    m_currentFileName = fileName;
    startMonitor();
    commitSaved(fileWriteTimeNs(fileName));
    return true;
}

void TDocument::CloseFile()
{
    stopMonitor();
    m_extraTilesFile.clear();
    // The buffer is left as it is; only the flags and title change.
    m_fileLoaded = false;
    m_changeMark = false;
    refreshTitle();
    emit fileClosed();
}

bool TDocument::confirmUnsavedChanges()
{
    if (!m_fileLoaded || !m_romBuffer.Modified() || !m_unsavedQuery) return true;
    return m_unsavedQuery();
}

void TDocument::UndoEdit()
{
    m_romBuffer.Undo();
    m_romBuffer.setCanUpdatePixel(true);
}

void TDocument::RedoEdit()
{
    m_romBuffer.Redo();
    m_romBuffer.setCanUpdatePixel(true);
}

void TDocument::startMonitor()
{
    stopMonitor();
    const QFileInfo info(m_currentFileName);
    // The watcher covers the file's directory and is given the file name.
    m_changeMonitor = std::make_unique<TScanLocalThread>(info.absolutePath(), info.fileName());
    connect(m_changeMonitor.get(), &TScanLocalThread::OnChange, this, &TDocument::OnChange);
}

void TDocument::stopMonitor()
{
    if (m_changeMonitor) {
        m_changeMonitor->Stop();
        m_changeMonitor.reset();
    }
}

void TDocument::OnChange(TScanLocalThread *sender)
{
    // Changes to other files in the same directory are ignored.
    if (!m_fileLoaded || sender->LastChangedFile() != fileNamePart(m_currentFileName)) return;
    const int64_t t = fileWriteTimeNs(m_currentFileName);
    // An unreadable time (negative) or the last known time is ignored. Storing the new time means
    // each outside write is reported once.
    if (t < 0 || t == m_lastWriteTime) return;
    m_lastWriteTime = t;
    emit fileChangedOnDisk();
}

QString TDocument::mainTitle() const
{
    if (!m_fileLoaded) return programTitle();
    // Gives the program title, then " - [" with the file name and "]", then "*" while the change
    // mark is set.
    return programTitle() + QStringLiteral(" - [") + fileNamePart(m_currentFileName) + QStringLiteral("]") +
           (m_changeMark ? QStringLiteral("*") : QString());
}

void TDocument::refreshTitle()
{
    const QString t = mainTitle();
    // titleChanged is emitted only when the text actually differs.
    if (t != m_title) {
        m_title = t;
        emit titleChanged(t);
    }
}

void TDocument::markChanged()
{
    m_changeMark = true;
    refreshTitle();
}

QString TDocument::addressLine() const
{
    return QStringLiteral("Адрес : 000000 / ") + hexPos(m_romFileSize);
}

void TDocument::checkChanges()
{
    // The mark follows the buffer's Modified state, so a mark set by markChanged is replaced on
    // the next heartbeat. The undo signal fires only when either flag changes.
    m_changeMark = m_romBuffer.Modified();
    refreshTitle();
    const bool u = m_romBuffer.CanUndo(), r = m_romBuffer.CanRedo();
    if (u != m_canUndo || r != m_canRedo) {
        m_canUndo = u;
        m_canRedo = r;
        emit undoStateChanged(u, r);
    }
}

} // namespace ktm
