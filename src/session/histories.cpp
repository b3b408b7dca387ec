// Recent files, typed addresses and bookmarks.
#include "histories.h"

#include "core/address_text.h"
#include "core/common.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/ini_file.h"
#include "settings_keys.h"
#include "text/text_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>

namespace ktm
{

namespace
{

// A corrupt count in the settings file must not make start-up loop for ever.
constexpr int kMaxHistoryCount = 1024;
// A bookmark file is a short list of lines; anything larger is not one.
constexpr int64_t kMaxBookmarkFileSize = 16 * 1024 * 1024;
// How long adding a bookmark waits for another copy of the program that is writing the same file.
constexpr int kBookmarkLockWaitMs = 2000;

// The non-empty lines of the bookmark file as it is now; none when there is no file. `problem` says
// why something that is there cannot be read as a bookmark file (a pipe, a device, too large).
QStringList readBookmarkFile(const QString &path, const QString &codePage, QString &problem)
{
    const SmallFile file = readSmallFile(path, kMaxBookmarkFileSize);
    QStringList lines;
    switch (file.status) {
    case SmallFileStatus::Read:
        for (const QString &l : decodeTextLines(file.bytes, codePage))
            if (!l.isEmpty()) // every line is kept; one that names no valid address is reported when used
                lines << l;
        break;
    case SmallFileStatus::Missing:
        break;
    case SmallFileStatus::NotRegular:
        problem = QStringLiteral("It is not a regular file.");
        break;
    case SmallFileStatus::TooLarge:
        problem = QStringLiteral("It is larger than %1 MiB.").arg(kMaxBookmarkFileSize / (1024 * 1024));
        break;
    case SmallFileStatus::Failed:
        problem = file.error;
        break;
    }
    return lines;
}

// "EXTRA TILES [hex] :hex", the bookmark that loading extra tiles adds for this run only.
bool isExtraTilesLine(const QString &line)
{
    static const QLatin1String kPrefix("EXTRA TILES [");
    if (!line.startsWith(kPrefix)) return false;
    const int close = int(line.indexOf(QLatin1String("] :"), kPrefix.size()));
    return close > kPrefix.size() && line.mid(kPrefix.size(), close - kPrefix.size()) == line.mid(close + 3);
}

} // namespace

THistories::THistories(IniFile &config, QObject *parent) : QObject(parent), m_config(config) {}

void THistories::loadHistories()
{
    auto readList = [this](const QString &section, const QString &countKey, const QString &prefix) {
        QStringList out;
        const int count = std::min(m_config.readInteger(section, countKey, 10), kMaxHistoryCount);
        for (int i = 0; i < count; ++i) {
            const QString v = m_config.readString(section, prefix + QString::number(i));
            if (!v.isEmpty()) out << v;
        }
        return out;
    };
    m_offsetHistory = readList(cfg::kOffsetHistory, QStringLiteral("Most Recent Offset Count"),
                               QStringLiteral("MRO_String"));
    m_fileHistory =
        readList(cfg::kFileHistory, QStringLiteral("Most Recent File Count"), QStringLiteral("MRU_file"));
    emit fileHistoryChanged();
}

void THistories::addOffsetHistory(const QString &typed)
{
    const int limit =
        std::clamp(m_config.readInteger(cfg::kOffsetHistory, QStringLiteral("Most Recent Offset Count"), 10),
                   1, kMaxHistoryCount);
    if (m_offsetHistory.contains(typed)) {
        m_offsetHistory.removeAll(typed);
        m_offsetHistory.prepend(typed);
    } else {
        m_offsetHistory.prepend(typed);
        while (m_offsetHistory.size() > limit)
            m_offsetHistory.removeLast();
    }
    for (int i = 0; i < m_offsetHistory.size(); ++i)
        m_config.setValue(cfg::kOffsetHistory, QStringLiteral("MRO_String") + QString::number(i),
                          m_offsetHistory[i]);
    m_config.save();
}

void THistories::addToFileHistory(const QString &fileName)
{
    m_fileHistory.removeAll(fileName); // exact, case-sensitive
    m_fileHistory.prepend(fileName);
    for (int j = 0; j < m_fileHistory.size(); ++j)
        m_config.setValue(cfg::kFileHistory, QStringLiteral("MRU_File") + QString::number(j),
                          m_fileHistory[j]);
    m_config.save();
    emit fileHistoryChanged();
}

void THistories::loadJumpList(const QString &documentFileName)
{
    m_jumpList.clear();
    m_jumpListFile =
        QDir::current().filePath(QFileInfo(documentFileName).fileName() + QStringLiteral(".jumplist"));
    QString problem; // something unreadable there shows no bookmarks; adding one then reports it
    m_jumpList << readBookmarkFile(m_jumpListFile, cfg::codePage(m_config), problem);
    emit jumpListChanged();
}

void THistories::clearJumpList()
{
    m_jumpList.clear();
    emit jumpListChanged();
}

void THistories::addBookmark(const QString &name, int64_t address)
{
    const QString path = m_jumpListFile;
    const QString codePage = cfg::codePage(m_config);
    const QString line = bookmarkLine(name, address);
    // Another running copy may have added bookmarks to the same file since this one read it: start
    // from the file as it is now and add only this bookmark, so that no copy's bookmarks are lost.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(kBookmarkLockWaitMs); // without the lock the write still goes ahead
    QString problem;
    QStringList lines = readBookmarkFile(path, codePage, problem);
    if (!problem.isEmpty()) {
        // Never written over: whatever is there stays. The bookmark is kept for this run.
        m_jumpList << line;
        emit jumpListChanged();
        throw KtmError(QStringLiteral("Cannot add the bookmark to \"%1\". %2").arg(path, problem));
    }
    // The extra tiles' bookmarks of this run are not in the file; they stay in the list after it.
    QStringList inFile = lines;
    QStringList runOnly;
    for (const QString &l : std::as_const(m_jumpList))
        if (isExtraTilesLine(l) && !inFile.removeOne(l)) runOnly << l;
    lines << line;
    QString error;
    const bool written = writeTextLines(path, codePage, lines, &error);
    m_jumpList = lines + runOnly; // also shows what the other copies added
    emit jumpListChanged();
    if (!written) throw KtmError(error);
}

void THistories::addExtraTilesBookmark(int64_t offset)
{
    const QString at = hexPos(offset);
    m_jumpList << QStringLiteral("EXTRA TILES [") + at + QStringLiteral("] :") + at;
    emit jumpListChanged();
}

int64_t THistories::bookmarkAddressAt(int index) const
{
    if (index < 0 || index >= m_jumpList.size())
        throw KtmError(QStringLiteral("No bookmark number %1.").arg(index));
    const auto a = bookmarkAddress(m_jumpList[index]);
    if (!a) throw KtmError(QStringLiteral("\"%1\" is not a valid bookmark address.").arg(m_jumpList[index]));
    return *a;
}

} // namespace ktm
