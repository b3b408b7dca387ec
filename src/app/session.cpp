// The program-wide state and the open/reload/save/close cycle of the document.
#include "session.h"

#include "core/error.h"
#include "core/file_io.h"
#include "core/file_monitor.h"
#include "text/text_file.h"

#include <QDir>
#include <QFileInfo>

namespace ktm {

namespace {

// A corrupt count in the settings file must not make start-up loop for ever.
constexpr int kMaxHistoryCount = 1024;

QString fileNamePart(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

TSession::TSession(const QString &settingsPath, QObject *parent) : QObject(parent), m_config(settingsPath)
{
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &TSession::tmr1Timer);
    m_title = programTitle();
    // A new tile format moves the palette selectors and the tools' pixel values.
    connect(this, &TSession::tileTypeChanged, &m_palette, [this](int t) { m_palette.setTileType(TTileType(t)); });
}

TSession::~TSession()
{
    stopMonitor();
}

QString TSession::codePage() const
{
    const QString cp = m_config.readString(cfg::kMain, QStringLiteral("Code Page"), defaultCodePage());
    return isValidCodePage(cp) ? cp : defaultCodePage();
}

void TSession::setTileType(int value)
{
    if (value < 0 || value >= kTileTypeCount)
        value = tt2bitNES;
    m_tileType = value;
    emit tileTypeChanged(value);
}

int TSession::FormatForExtension(const QString &fileName, OpenVariant variant)
{
    const QString name = fileNamePart(fileName);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot).toUpper() : QString();
    const bool listed = variant == OpenVariant::Dialog;
    if (ext == QLatin1String(".NES"))
        return tt2bitNES;
    if (ext == QLatin1String(".GB") || ext == QLatin1String(".GBC"))
        return tt2bitGBC;
    if (ext == QLatin1String(".GBA"))
        return tt4bit;
    if (listed && (ext == QLatin1String(".TS4") || ext == QLatin1String(".AN4") || ext == QLatin1String(".ANM")))
        return tt4bit;
    if (ext == QLatin1String(".SMC") || ext == QLatin1String(".FIG") || ext == QLatin1String(".PCE"))
        return tt4bitSNES;
    if (ext == QLatin1String(".BIN") || ext == QLatin1String(".GEN") || ext == QLatin1String(".MD"))
        return tt4bitMSX;
    if (ext == QLatin1String(".SMS") || ext == QLatin1String(".GG") || ext == QLatin1String(".WSC"))
        return tt4bitSMS;
    if (ext == QLatin1String(".VB"))
        return tt2bitVB;
    if (ext == QLatin1String(".NGC"))
        return tt2bitNGP;
    if (listed && ext == QLatin1String(".TS8"))
        return tt8bit;
    return tt2bitNES;
}

void TSession::loadHistories()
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

void TSession::addToFileHistory(const QString &fileName)
{
    m_fileHistory.removeAll(fileName); // exact, case-sensitive
    m_fileHistory.prepend(fileName);
    for (int j = 0; j < m_fileHistory.size(); ++j)
        m_config.setValue(cfg::kFileHistory, QStringLiteral("MRU_File") + QString::number(j), m_fileHistory[j]);
    m_config.save();
    emit fileHistoryChanged();
}

void TSession::OpenFile(const QString &fileName)
{
    LoadedFile loaded = readWholeFile(fileName, kWorkspaceAreaSize);
    addToFileHistory(fileName);
    const int format = FormatForExtension(fileName, OpenVariant::Dialog);
    m_config.writeInteger(cfg::kMainAlt, QStringLiteral("Tile Type"), format);
    setTileType(format);
    ROMopen(std::move(loaded), fileName);

    // Companion palette beside the file with the same base name: ".act" first, else ".pal". The file
    // stays open when that palette cannot be read; the error still reaches the user.
    const QString name = fileNamePart(fileName);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? fileName.left(fileName.size() - (name.size() - dot)) : fileName;
    for (const QString &ext : {QStringLiteral(".act"), QStringLiteral(".pal")}) {
        if (QFileInfo(base + ext).isFile()) {
            m_palette.LoadPaletteFile(base + ext);
            return;
        }
    }
}

void TSession::DragOpenFile(const QString &fileName)
{
    LoadedFile loaded = readWholeFile(fileName, kWorkspaceAreaSize);
    setTileType(FormatForExtension(fileName, OpenVariant::Drop));
    ROMopen(std::move(loaded), fileName);
}

void TSession::dropFile(const QString &fileName)
{
    emit alertRequested();
    DragOpenFile(fileName);
}

void TSession::CommandLineOpen(const QString &fileName)
{
    LoadedFile loaded = readWholeFile(fileName, kWorkspaceAreaSize);
    setTileType(FormatForExtension(fileName, OpenVariant::CommandLine));
    ROMopen(std::move(loaded), fileName);
}

void TSession::layOut(LoadedFile &loaded)
{
    const int64_t r = loaded.fileSize;
    m_romBuffer.ClearUndoBuffer();
    m_romBuffer.adoptBlock(std::move(loaded.block), r + kWorkspaceAreaSize);
    m_romBuffer.setRomSize(r);
    m_romBuffer.markSaved();
    m_romFileSize = r;
    m_extraTilesOffset = r + kWorkspaceAreaSize;
    m_extraTilesSize = 0;
    m_lastWriteTime = loaded.writeTimeNs;
    m_changeMark = false;
}

void TSession::ROMopen(LoadedFile loaded, const QString &fileName)
{
    if (m_fileLoaded) {
        stopMonitor();
        m_jumpList.clear();
        emit jumpListChanged();
    }
    m_modified = false;
    m_currentFileName = fileName;
    startMonitor();
    layOut(loaded);
    m_jumpList.clear();
    loadJumpList();
    m_fileLoaded = true;
    refreshTitle();
    emit fileOpened();
}

void TSession::loadJumpList()
{
    const QString path = QDir::current().filePath(fileNamePart(m_currentFileName) + QStringLiteral(".jumplist"));
    QStringList lines;
    if (QFileInfo(path).isFile() && readTextLines(path, codePage(), lines)) {
        for (const QString &l : lines)
            if (!l.isEmpty())
                m_jumpList << l;
    }
    emit jumpListChanged();
}

void TSession::ReloadFile()
{
    if (!m_fileLoaded || !QFileInfo::exists(m_currentFileName))
        return;
    LoadedFile loaded = readWholeFile(m_currentFileName, kWorkspaceAreaSize);
    m_modified = false;
    layOut(loaded);
    refreshTitle();
    emit fileReloaded();
}

void TSession::commitSaved(int64_t writeTime)
{
    m_lastWriteTime = writeTime;
    m_romBuffer.setRomSize(m_romFileSize);
    m_romBuffer.markSaved();
    m_changeMark = false;
    refreshTitle();
    emit fileSaved();
}

void TSession::SaveFile()
{
    if (!m_fileLoaded)
        return;
    const int64_t size = std::min(m_romFileSize, m_romBuffer.size());
    if (m_changeMonitor)
        m_changeMonitor->setPause(true);
    try {
        writeWholeFile(m_currentFileName, m_romBuffer.constBytes(), size);
    } catch (...) {
        if (m_changeMonitor)
            m_changeMonitor->setPause(false);
        throw;
    }
    const int64_t t = fileWriteTimeNs(m_currentFileName);
    if (m_changeMonitor)
        m_changeMonitor->setPause(false);
    commitSaved(t);
}

void TSession::SaveFileAs(const QString &fileName)
{
    if (!m_fileLoaded)
        return;
    const int64_t size = std::min(m_romFileSize, m_romBuffer.size());
    writeWholeFile(fileName, m_romBuffer.constBytes(), size);
    stopMonitor();
    m_currentFileName = fileName;
    startMonitor();
    commitSaved(fileWriteTimeNs(fileName));
}

void TSession::CloseFile()
{
    stopMonitor();
    m_fileLoaded = false;
    m_jumpList.clear();
    emit jumpListChanged();
    m_changeMark = false;
    refreshTitle();
    emit fileClosed();
}

void TSession::startMonitor()
{
    stopMonitor();
    const QFileInfo info(m_currentFileName);
    m_changeMonitor = std::make_unique<TScanLocalThread>(info.absolutePath(), info.fileName());
    connect(m_changeMonitor.get(), &TScanLocalThread::OnChange, this, &TSession::OnChange);
}

void TSession::stopMonitor()
{
    if (m_changeMonitor) {
        m_changeMonitor->Stop();
        m_changeMonitor.reset();
    }
}

void TSession::OnChange(TScanLocalThread *sender)
{
    if (!m_fileLoaded || sender->LastChangedFile() != fileNamePart(m_currentFileName))
        return;
    const int64_t t = fileWriteTimeNs(m_currentFileName);
    if (t < 0 || t == m_lastWriteTime)
        return;
    m_lastWriteTime = t;
    emit fileChangedOnDisk();
}

QString TSession::mainTitle() const
{
    if (!m_fileLoaded)
        return programTitle();
    return programTitle() + QStringLiteral(" - [") + fileNamePart(m_currentFileName) + QStringLiteral("]") +
           (m_changeMark ? QStringLiteral("*") : QString());
}

void TSession::refreshTitle()
{
    const QString t = mainTitle();
    if (t != m_title) {
        m_title = t;
        emit titleChanged(t);
    }
}

void TSession::markChanged()
{
    m_changeMark = true;
    refreshTitle();
}

QString TSession::addressLine() const
{
    return QStringLiteral("Адрес : 000000 / ") + hexPos(m_romFileSize);
}

void TSession::tmr1Timer()
{
    if (!m_fileLoaded)
        return;
    m_changeMark = m_romBuffer.Modified();
    refreshTitle();
    const bool u = m_romBuffer.CanUndo(), r = m_romBuffer.CanRedo();
    if (u != m_canUndo || r != m_canRedo) {
        m_canUndo = u;
        m_canRedo = r;
        emit undoStateChanged(u, r);
    }
    if (m_romBuffer.CanUpdatePixel()) {
        emit redrawRequested();
        m_romBuffer.setCanUpdatePixel(false);
    }
    m_dashOffset = (m_dashOffset + 1) % 8;
    emit dashOffsetChanged(m_dashOffset);
}

} // namespace ktm
