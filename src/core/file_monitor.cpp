// Folder and file watching through inotify (QFileSystemWatcher); callbacks run on the UI thread.
#include "file_monitor.h"

#include <QDir>
#include <sys/stat.h>

namespace ktm {

namespace {

qint64 inodeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_ino);
}

} // namespace

TScanLocalThread::TScanLocalThread(const QString &directory, const QString &fileName, bool scanSubDirs,
                                   QObject *parent)
    : QObject(parent), FScannedDir(directory), m_fileName(fileName), FScanSubDirs(scanSubDirs)
{
    m_filePath = QDir(FScannedDir).filePath(m_fileName);
    // A folder that cannot be watched leaves the monitor silent, as the program keeps working without
    // change detection.
    if (!FScannedDir.isEmpty() && QFileInfo(FScannedDir).isDir())
        m_watcher.addPath(FScannedDir);
    rewatchFile();
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &TScanLocalThread::fileEvent);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &TScanLocalThread::directoryEvent);
}

TScanLocalThread::~TScanLocalThread()
{
    Stop();
}

bool TScanLocalThread::isWatching() const
{
    return !m_stopped && !m_watcher.directories().isEmpty();
}

void TScanLocalThread::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_watcher.disconnect(this);
    const QStringList all = m_watcher.files() + m_watcher.directories();
    if (!all.isEmpty())
        m_watcher.removePaths(all);
}

void TScanLocalThread::rewatchFile()
{
    if (m_fileName.isEmpty() || m_stopped)
        return;
    const qint64 inode = inodeOf(m_filePath);
    if (inode < 0)
        return;
    if (!m_watcher.files().contains(m_filePath))
        m_watcher.addPath(m_filePath);
    m_lastInode = inode;
}

void TScanLocalThread::fileEvent(const QString &path)
{
    // A replace-by-rename drops the old inode from the watch; pick up the new file if it is there.
    rewatchFile();
    report(QFileInfo(path).fileName());
}

void TScanLocalThread::directoryEvent(const QString &)
{
    if (m_fileName.isEmpty())
        return;
    const qint64 inode = inodeOf(m_filePath);
    if (inode < 0)
        return;
    // Something else in the folder changed unless our file was replaced by a new one.
    if (inode == m_lastInode && m_watcher.files().contains(m_filePath))
        return;
    rewatchFile();
    report(m_fileName);
}

void TScanLocalThread::report(const QString &name)
{
    if (m_stopped || FPause)
        return;
    FLastChangedFile = name;
    FLastChange = QStringLiteral("File Modified");
    emit OnChange(this);
}

} // namespace ktm
