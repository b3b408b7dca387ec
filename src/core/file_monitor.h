// Watches the folder of the open file and reports writes to files in it, on the UI thread.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

namespace ktm {

// Reports when the watched file in the watched folder has been written, whether in place or by a
// save that writes a new file and renames it over the old one. While paused, notifications are
// dropped. LastChangedFile names the file (relative to the folder) during the OnChange signal.
class TScanLocalThread : public QObject
{
    Q_OBJECT
public:
    TScanLocalThread(const QString &directory, const QString &fileName, bool scanSubDirs = false,
                     QObject *parent = nullptr);
    ~TScanLocalThread() override;

    const QString &ScannedDir() const { return FScannedDir; }
    const QString &LastChange() const { return FLastChange; }
    const QString &LastChangedFile() const { return FLastChangedFile; }
    bool Pause() const { return FPause; }
    void setPause(bool value) { FPause = value; }
    // False when the folder could not be watched (for example, it no longer exists).
    bool isWatching() const;
    void Stop();

signals:
    void OnChange(ktm::TScanLocalThread *sender);

private:
    void fileEvent(const QString &path);
    void directoryEvent(const QString &path);
    void report(const QString &name);
    void rewatchFile();

    QFileSystemWatcher m_watcher;
    QString FScannedDir;
    QString m_fileName;
    QString m_filePath;
    QString FLastChange;
    QString FLastChangedFile;
    bool FScanSubDirs;
    bool FPause = false;
    bool m_stopped = false;
    qint64 m_lastInode = -1;
};

} // namespace ktm
