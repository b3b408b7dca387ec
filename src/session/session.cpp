// The program-wide state's owner: the effects that cross its pieces, the file commands and the heartbeat.
#include "session.h"

#include "core/common.h"
#include "core/file_io.h"
#include "core/map_format.h"
#include "core/palette.h"
#include "block_map.h"
#include "display_settings.h"
#include "document.h"
#include "editor_block.h"
#include "histories.h"
#include "map_state.h"
#include "settings_keys.h"
#include "sheet_state.h"
#include "text_tables.h"

#include <QFileInfo>

namespace ktm
{

TSession::TSession(const QString &settingsPath, QObject *parent)
    : QObject(parent), m_config(settingsPath), m_document(std::make_unique<TDocument>()),
      m_palette(std::make_unique<TPaletteState>()),
      m_sheet(std::make_unique<TSheetState>(*m_document, *m_palette)),
      m_editorBlock(std::make_unique<TEditorBlock>(*m_sheet, *m_palette)),
      m_maps(std::make_unique<TMapState>(m_document->RomBuffer())),
      m_display(std::make_unique<TDisplaySettings>(m_config)),
      m_histories(std::make_unique<THistories>(m_config)),
      m_blockMap(std::make_unique<TBlockMapState>(*m_document, *m_sheet, *m_editorBlock, *m_maps)),
      m_textTables(std::make_unique<TTextTables>(*m_document, *m_maps, *m_sheet, *m_palette,
                                                 [this] { return codePage(); }))
{
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &TSession::tmr1Timer);

    // The effects that cross pieces. These connections are made before any window's, so the state is
    // consistent by the time the windows hear the same signals.
    // A new tile format moves the palette selectors and the tools' pixel values.
    connect(m_sheet.get(), &TSheetState::tileTypeChanged, m_palette.get(),
            [this](int t) { m_palette->setTileType(TTileType(t)); });
    // The shared 8-bit images carry the set palette: a palette change recolours them without decoding.
    connect(m_palette.get(), &TPaletteState::paletteChanged, m_editorBlock.get(), &TEditorBlock::recolour);
    connect(m_palette.get(), &TPaletteState::paletteChanged, m_sheet.get(), &TSheetState::recolour);
    connect(m_palette.get(), &TPaletteState::tileViewsRedrawRequested, this, [this] {
        if (m_document->FileLoaded()) m_sheet->DrawTileMap();
    });
    // Map entries clamp their tile indexes to the last tile the sheet drew.
    connect(m_sheet.get(), &TSheetState::maxTileIndexChanged, m_maps.get(), &TMapState::setMaxTileIndex);
    // The map format sets the sheet's slot count (and how tile numbers wrap).
    connect(m_maps.get(), &TMapState::mapFormatChanged, m_sheet.get(),
            [this](int f) { m_sheet->setMaxTilesCount(mapFormatLayout(TMapFormat(f)).maxTilesCount); });
    // Picture mode changes what the map windows draw their tiles from.
    connect(m_sheet.get(), &TSheetState::pictureModeChanged, m_maps.get(),
            [this] { m_maps->ActiveMap().setModified(true); });
    // Opening a file resets the map over it and reads its bookmarks; closing forgets them.
    connect(m_document.get(), &TDocument::fileOpened, this, [this] {
        m_maps->RomMap().LoadMapFromPosition(0);
        m_histories->loadJumpList(m_document->CurrentFileName());
        // A character table loaded before is prepared for the new file.
        if (m_textTables->CharTableLoaded()) m_textTables->InitDataEdit();
    });
    // The selected tile is taken through the tile table while one is in force.
    m_sheet->setBankFilter([this](int value) { return m_textTables->bankFor(value); });
    connect(m_textTables.get(), &TTextTables::tileTableChanged, m_maps.get(), &TMapState::DataMapDraw);
    // Strings, typed text and scripts go straight into the buffer: the views follow on the next beat.
    connect(m_textTables.get(), &TTextTables::mapWritten, this,
            [this] { m_document->RomBuffer().setCanUpdatePixel(true); });
    connect(m_document.get(), &TDocument::fileReloaded, this,
            [this] { m_maps->RomMap().LoadMapFromPosition(m_maps->RomMap().Position()); });
    connect(m_document.get(), &TDocument::fileClosed, m_histories.get(), &THistories::clearJumpList);
    // Map cells are drawn at twice the tile size.
    // While the block map is shown a cell is a whole block at twice the tile size.
    connect(m_sheet.get(), &TSheetState::tileSizeChanged, m_maps.get(), [this] {
        const QSize block = m_blockMap->shown() ? m_blockMap->blockSize() : QSize(1, 1);
        m_maps->setCellSize(QSize(2 * block.width() * m_sheet->tileWidth(), 2 * block.height() * m_sheet->tileHeight()));
    });
    connect(m_document.get(), &TDocument::extraTilesLoaded, m_histories.get(),
            [this] { m_histories->addExtraTilesBookmark(m_document->ExtraTilesOffset()); });
}

TSession::~TSession() = default;

QString TSession::codePage() const
{
    return cfg::codePage(m_config);
}

int TSession::FormatForExtension(const QString &fileName, OpenVariant variant)
{
    const QString name = QFileInfo(fileName).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot).toUpper() : QString();
    const bool listed = variant == OpenVariant::Dialog;
    if (ext == QLatin1String(".NES")) return tt2bitNES;
    if (ext == QLatin1String(".GB") || ext == QLatin1String(".GBC")) return tt2bitGBC;
    if (ext == QLatin1String(".GBA")) return tt4bit;
    if (listed &&
        (ext == QLatin1String(".TS4") || ext == QLatin1String(".AN4") || ext == QLatin1String(".ANM")))
        return tt4bit;
    if (ext == QLatin1String(".SMC") || ext == QLatin1String(".FIG") || ext == QLatin1String(".PCE"))
        return tt4bitSNES;
    if (ext == QLatin1String(".BIN") || ext == QLatin1String(".GEN") || ext == QLatin1String(".MD"))
        return tt4bitMSX;
    if (ext == QLatin1String(".SMS") || ext == QLatin1String(".GG") || ext == QLatin1String(".WSC"))
        return tt4bitSMS;
    if (ext == QLatin1String(".VB")) return tt2bitVB;
    if (ext == QLatin1String(".NGC")) return tt2bitNGP;
    if (listed && ext == QLatin1String(".TS8")) return tt8bit;
    return tt2bitNES;
}

void TSession::OpenFile(const QString &fileName)
{
    LoadedFile loaded = readWholeFile(fileName, TDocument::kWorkspaceAreaSize);
    m_histories->addToFileHistory(fileName);
    const int format = FormatForExtension(fileName, OpenVariant::Dialog);
    m_config.writeInteger(cfg::kMainAlt, QStringLiteral("Tile Type"), format);
    // As choosing a fixed-size format in the format box: the tile size goes back to 8 x 8.
    m_sheet->resetTileSizeFor(format);
    m_sheet->setTileType(format);
    m_document->open(std::move(loaded), fileName);

    // Companion palette beside the file with the same base name: ".act" first, else ".pal". The file
    // stays open when that palette cannot be read; the error still reaches the user.
    const QString name = QFileInfo(fileName).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? fileName.left(fileName.size() - (name.size() - dot)) : fileName;
    for (const QString &ext : {QStringLiteral(".act"), QStringLiteral(".pal")}) {
        if (QFileInfo(base + ext).isFile()) {
            m_palette->LoadPaletteFile(base + ext);
            return;
        }
    }
}

void TSession::DragOpenFile(const QString &fileName)
{
    LoadedFile loaded = readWholeFile(fileName, TDocument::kWorkspaceAreaSize);
    m_sheet->setTileType(FormatForExtension(fileName, OpenVariant::Drop));
    m_document->open(std::move(loaded), fileName);
}

void TSession::CommandLineOpen(const QString &fileName)
{
    LoadedFile loaded = readWholeFile(fileName, TDocument::kWorkspaceAreaSize);
    m_sheet->setTileType(FormatForExtension(fileName, OpenVariant::CommandLine));
    m_document->open(std::move(loaded), fileName);
}

void TSession::ReloadFile()
{
    m_document->reload();
}

void TSession::dropFile(const QString &fileName)
{
    emit alertRequested();
    if (m_document->confirmUnsavedChanges()) DragOpenFile(fileName);
}

bool TSession::placePickedTilesInActiveMap()
{
    if (m_blockMap->shown()) return m_blockMap->placeTile(m_sheet->Bank());
    const TMapTool tool = m_maps->toolMode();
    if (!m_document->FileLoaded() || (tool != TMapTool::Replace && tool != TMapTool::Type)) return false;
    TMap &map = m_maps->ActiveMap();
    const int x = map.CDPosX(), y = map.CDPosY();
    m_maps->snapshot(map, QRect(x, y, m_editorBlock->EditorTilesWide(), m_editorBlock->EditorTilesHigh()));
    const TEditorGrid &grid = m_editorBlock->EditorTiles();
    for (int i = 0; i < m_editorBlock->EditorTilesHigh(); ++i)
        for (int j = 0; j < m_editorBlock->EditorTilesWide(); ++j) {
            const TEditorCell &cell = grid[size_t(i)][size_t(j)];
            if (TBlock *entry = map.GetBlock(x + j, y + i); entry && cell.tile >= 0)
                entry->setIndex(uint16_t(cell.tile)); // its flips and palette stay
        }
    map.setModified(true);
    if (tool == TMapTool::Type) {
        for (int k = 0; k < m_editorBlock->EditorTilesWide(); ++k)
            map.ChangeCDPos();
        map.setModified(true);
        m_sheet->setBank(map.Index());
    }
    if (&map == &m_maps->RomMap()) m_document->markChanged();
    return true;
}

bool TSession::placeBankAtCursorOffset(QPoint offset)
{
    if (!m_document->FileLoaded() || offset.x() < 0 || offset.y() < 0) return false;
    TMap &map = m_maps->ActiveMap();
    const int x = map.CDPosX() + offset.x(), y = map.CDPosY() + offset.y();
    TBlock *entry = map.GetBlock(x, y);
    if (!entry) return false; // past the map's edge
    m_maps->snapshot(map, QRect(x, y, 1, 1));
    entry->setIndex(uint16_t(m_sheet->Bank()));
    map.setModified(true);
    if (&map == &m_maps->RomMap()) m_document->markChanged();
    m_maps->selectEntry(map, QPoint(x, y));
    return true;
}

void TSession::tmr1Timer()
{
    if (!m_document->FileLoaded()) return;
    m_document->checkChanges();
    TBitStream &buffer = m_document->RomBuffer();
    if (buffer.CanUpdatePixel()) {
        TMap &active = m_maps->ActiveMap();
        active.LoadMapFromPosition(active.Position());
        emit redrawRequested();
        buffer.setCanUpdatePixel(false);
    }
    m_display->advanceDashOffset();
    m_maps->checkActiveMap();
}

} // namespace ktm
