// Recent files, typed addresses and bookmarks.
#include "histories.h"

#include "core/address_text.h"
#include "core/common.h"
#include "core/error.h"
#include "core/ini_file.h"
#include "settings_keys.h"
#include "text/text_file.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace ktm {

namespace {

// A corrupt count in the settings file must not make start-up loop for ever.
constexpr int kMaxHistoryCount = 1024;

} // namespace

THistories::THistories(IniFile &config, QObject *parent) : QObject(parent), m_config(config) {}

void THistories::loadHistories()
{
    auto readList = [this](const QString &section, const QString &countKey, const QString &prefix) {
        QStringList out;
        const int count = std::min(m_config.readInteger(section, countKey, 10), kMaxHistoryCount);
        for (int i = 0; i < count; ++i) {
            const QString v = m_config.readString(section, prefix + QString::number(i));
            if (!v.isEmpty())
                out << v;
        }
        return out;
    };
    m_offsetHistory = readList(cfg::kOffsetHistory, QStringLiteral("Most Recent Offset Count"),
                               QStringLiteral("MRO_String"));
    m_fileHistory = readList(cfg::kFileHistory, QStringLiteral("Most Recent File Count"), QStringLiteral("MRU_file"));
    emit fileHistoryChanged();
}

void THistories::addOffsetHistory(const QString &typed)
{
    const int limit = std::clamp(m_config.readInteger(cfg::kOffsetHistory, QStringLiteral("Most Recent Offset Count"), 10),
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
        m_config.setValue(cfg::kOffsetHistory, QStringLiteral("MRO_String") + QString::number(i), m_offsetHistory[i]);
    m_config.save();
}

void THistories::addToFileHistory(const QString &fileName)
{
    m_fileHistory.removeAll(fileName); // exact, case-sensitive
    m_fileHistory.prepend(fileName);
    for (int j = 0; j < m_fileHistory.size(); ++j)
        m_config.setValue(cfg::kFileHistory, QStringLiteral("MRU_File") + QString::number(j), m_fileHistory[j]);
    m_config.save();
    emit fileHistoryChanged();
}

void THistories::loadJumpList(const QString &documentFileName)
{
    m_jumpList.clear();
    m_jumpListFile =
        QDir::current().filePath(QFileInfo(documentFileName).fileName() + QStringLiteral(".jumplist"));
    QStringList lines;
    if (QFileInfo(m_jumpListFile).isFile() && readTextLines(m_jumpListFile, cfg::codePage(m_config), lines)) {
        for (const QString &l : lines)
            if (!l.isEmpty()) // every line is kept; one that names no valid address is reported when used
                m_jumpList << l;
    }
    emit jumpListChanged();
}

void THistories::clearJumpList()
{
    m_jumpList.clear();
    emit jumpListChanged();
}

void THistories::addBookmark(const QString &name, int64_t address)
{
    m_jumpList << bookmarkLine(name, address);
    emit jumpListChanged();
    QString error;
    if (!writeTextLines(m_jumpListFile, cfg::codePage(m_config), m_jumpList, &error))
        throw KtmError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_jumpListFile, error));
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
    if (!a)
        throw KtmError(QStringLiteral("\"%1\" is not a valid bookmark address.").arg(m_jumpList[index]));
    return *a;
}

} // namespace ktm
