// The program-wide state every window observes: the open document and its file lifecycle, the
// settings file, the histories and the 50 ms heartbeat that refreshes the views.
#pragma once

#include "core/bit_stream.h"
#include "core/common.h"
#include "core/ini_file.h"
#include "core/map_format.h"
#include "core/palette.h"
#include "core/sheet_layout.h"
#include "core/tile_codec.h"
#include "core/tile_map.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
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
    const QStringList &JumpList() const { return m_jumpList; }
    int64_t LastWriteTimeNs() const { return m_lastWriteTime; }
    TScanLocalThread *changeMonitor() const { return m_changeMonitor.get(); }

    // --- format state (the tile viewer's format box index) ---
    int TileType() const { return m_tileType; }
    void setTileType(int value);

    // --- the tile sheet (the tile viewer's state, shared with the editor and the map windows) ---
    // Byte position of the sheet's first tile.
    int64_t ROMpos() const { return m_romPos; }
    void setROMpos(int64_t value);
    // Slot of the selected tile.
    int Bank() const { return m_bank; }
    void setBank(int value);
    // The tile size drawn: the user's size for the variable formats, 8 x 8 for the others.
    int tileWidth() const { return tileFormat().tileWidth(); }
    int tileHeight() const { return tileFormat().tileHeight(); }
    TTileFormat tileFormat() const { return {TTileType(m_tileType), m_tileWidth, m_tileHeight}; }
    void setTileWidth(int value);
    void setTileHeight(int value);
    int MaxTilesCount() const { return m_maxTilesCount; }
    void setMaxTilesCount(int value);
    // Index of the last tile drawn on the sheet; also the clamp of tile indexes read from map entries.
    int MaxTileIndex() const { return m_mapContext.MaxTileIndex(); }
    void setMaxTileIndex(int value) { m_mapContext.setMaxTileIndex(value); }
    int MetatileWidth() const { return m_metatileWidth; }
    int MetatileHeight() const { return m_metatileHeight; }
    bool MetatileVertical() const { return m_metatileVertical; }
    void setMetatile(int width, int height, bool vertical);
    const TSheetLayout &sheetLayout() const { return m_layout; }
    int EditorTilesWide() const { return m_editorWide; }
    int EditorTilesHigh() const { return m_editorHigh; }
    void setEditorBlock(int wide, int high);
    // The tile editor's 16 x 16 grid of tiles ([row][column]: slot and mirror flags).
    const TEditorGrid &EditorTiles() const { return m_editorTiles; }
    TEditorGrid &EditorTilesRef() { return m_editorTiles; }
    // Fills the editor grid from the sheet cells starting at `cell`. A click continues a column past 15
    // on the next row (tile (j, i) of the block is the slot of cell index (row + i) x 16 + column + j);
    // choosing a block size wraps within the row (column (c + j) mod 16, row (r + i)). Cells that show
    // no slot give places with no tile (-1). Then asks the editor to redraw.
    enum class EditorFill { ContinueRows, WrapColumns };
    void fillEditorTilesFromSheet(const QPoint &cell, EditorFill fill = EditorFill::ContinueRows);
    // The tile editor's picture at tile resolution: each tile of the block taken from the sheet image
    // and mirrored as its grid place says, places with no tile black; raw values, set palette.
    QImage composeEditorImage() const;
    // The editor's picture must be composed again from EditorTiles.
    void requestEditorRedraw() { emit editorTilesChanged(); }
    // --- the floating tile block shared by the tile viewer and the map windows ---
    // Its picture at tile resolution (8-bit raw values) and its entries, row by row.
    QImage &blockImage() { return m_blockImage; }
    QList<uint16_t> &blockEntries() { return m_blockEntries; }
    // Writes a picture (any format) into the sheet tiles of the cells of `cells` (w x h starting at the
    // cell's column and row), each pixel as the nearest pixel value of the current sub-palette, after an
    // undo snapshot of `snapshotTiles` tiles from ROMpos.
    void writePictureToSheet(const QImage &picture, const QRect &cells, int snapshotTiles);
    // The clipboard's private tile-block format.
    static QString clipboardFormat() { return QStringLiteral("application/x-korvel-cf-qor"); }
    static QByteArray encodeBlockEntries(const QList<uint16_t> &entries);
    static QList<uint16_t> decodeBlockEntries(const QByteArray &bytes);

    // Picture mode: the sheet shows a picture instead of the file and is not decoded meanwhile.
    bool pictureMode() const { return m_pictureMode; }
    void showPicture(const QImage &picture);
    void removePicture();
    bool CopyAll() const { return m_copyAll; }
    void setCopyAll(bool value) { m_copyAll = value; }
    // The map format: entries of every map decode in it; it also sets the sheet's slot count and how
    // tile numbers wrap.
    int MapFormat() const { return m_mapContext.MapFormat(); }
    void setMapFormat(int format);
    TMapContext &mapContext() { return m_mapContext; }
    // The map over the document (the tile map window's), the workspace's own map, and whichever map
    // window was activated last.
    TMap &RomMap() { return *m_romMap; }
    TMap &WorkMap() { return *m_workMap; }
    TMap &ActiveMap() { return *m_activeMap; }
    void setActiveMap(TMap &map) { m_activeMap = &map; }
    // Bits per pixel of the current tile format.
    int bitsPerPixel() const;
    // The bytes of one tile of the current format and size.
    int64_t tileBytes() const { return tileFormat().bitsPerTile() / 8; }
    // Copies (or swaps) the tiles of the sheet cells in `source` to the same-sized area at `target`,
    // after an undo snapshot of the sheet's bytes.
    void moveSheetTiles(const QRect &source, const QPoint &target, bool swap);
    // The sheet image: 16 x W by rows x H raw pixel values of the decoded tiles.
    const QImage &sheetImage() const { return m_sheetImage; }
    // How far the data reaches into the sheet at the current position.
    TSheetFill sheetFillNow() const;
    // Decodes the sheet at ROMpos into the sheet image (nothing while picture mode blocks it);
    // sets MaxTileIndex to the last tile drawn and emits sheetDrawn.
    void DrawTileMap();
    // Bytes an undo snapshot of `tiles` sheet tiles from ROMpos covers.
    int64_t sheetSnapshotSize(int tiles) const;
    // Undo and redo of the tile edits; the heartbeat then redraws the views.
    void UndoEdit();
    void RedoEdit();
    // --- the colour table and its selectors (follows TileType) ---
    TPaletteState &Palette() { return m_palette; }

    // --- settings ---
    IniFile &Config() { return m_config; }
    // Code page of every text file the program reads and writes.
    QString codePage() const;

    // Grid colours 1 (fine grid) and 2 (coarse grid) as colour words (red in the low byte), read from
    // the settings when the main window is created and changed only for the running program.
    uint32_t GridColor(int index) const { return m_gridColors[index & 1]; }
    void setGridColor(int index, uint32_t color);
    // Raster mode (0..15) of every grid line; "Copy" at start.
    int PenMode() const { return m_penMode; }
    void setPenMode(int mode);
    // "Анимация" and "Рисовать тайл": stored in the settings whenever they change.
    bool Animation() const { return m_animation; }
    void setAnimation(bool value);
    bool DrawTileImage() const { return m_drawTileImage; }
    void setDrawTileImage(bool value);
    // Start-up: the grid colours (at window creation) and the two check boxes (at the end of start-up).
    void loadGridColors();
    void loadDisplaySettings();

    static int FormatForExtension(const QString &fileName, OpenVariant variant);

    // Start-up, second half: the offset and file histories from the settings file.
    void loadHistories();
    // An address typed into the address input, as typed: moved or inserted at the front, the list cut
    // to "Most Recent Offset Count" entries, and stored in the settings at once.
    void addOffsetHistory(const QString &typed);

    // --- bookmarks of the open file, kept in "<file name>.jumplist" in the current folder ---
    QString jumpListFileName() const;
    // Appends "name :ADDRESS" to the bookmark file as it is now (other running copies may have added
    // lines) and lists the file's lines, then this run's extra-tiles bookmarks. Throws KtmError when the
    // file cannot be read or written (the bookmark stays in the list; an unreadable file is left alone).
    void addBookmark(const QString &name, int64_t address);
    // The address of bookmark `index`; throws KtmError naming the line when its address is not hexadecimal.
    int64_t bookmarkAddressAt(int index) const;

    // --- file lifecycle; each throws KtmError and then leaves the open document as it was ---
    void OpenFile(const QString &fileName);     // dialog and recent list: history, format, companion palette
    void DragOpenFile(const QString &fileName); // dropped: no history, no palette
    void CommandLineOpen(const QString &fileName);
    void ReloadFile();                          // does nothing when the file no longer exists
    void SaveFile();
    void SaveFileAs(const QString &fileName);
    void CloseFile();                           // asks nothing; the window asks first
    // Extra tiles: a tile file laid out behind the workspace area at ExtraTilesOffset. Loading adds an
    // "EXTRA TILES [...]" bookmark (not saved to the bookmark file); a reload loads the same file again.
    void OpenExtraTiles(const QString &fileName);
    void SaveExtraTiles(const QString &fileName) const;
    const QString &ExtraTilesFileName() const { return m_extraTilesFile; }
    // A file dropped onto the main window or the tile viewer: flash the main window, then, once unsaved
    // changes are dealt with, open it.
    void dropFile(const QString &fileName);
    // Unsaved changes before the document is replaced or closed: with no file open or nothing changed
    // this is true at once; otherwise the query set by the main window decides (it asks the user,
    // saves when told to, and returns false to stop). Without a query set, true.
    bool confirmUnsavedChanges();
    void setUnsavedChangesQuery(std::function<bool()> query) { m_unsavedQuery = std::move(query); }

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
    void extraTilesLoaded();
    void romPosChanged(qint64 position);
    void bankChanged(int bank);
    void tileSizeChanged();
    void sheetLayoutChanged();
    void editorBlockChanged();
    void editorTilesChanged();
    void pictureModeChanged(bool on);
    // Shows a picture in the tile editor instead of its tiles (the clipboard's picture), drawn at
    // `displaySize` over a grey background.
    void editorPictureShown(const QImage &picture, const QSize &displaySize);
    void sheetDrawn();
    void sheetRecoloured(); // same pixel values, new colours
    void mapFormatChanged(int format);
    void activeMapChanged(); // the active map's entries changed: its window redraws
    void alertRequested(); // flash the main window once
    void gridColorsChanged();
    void displaySettingsChanged();
    void penModeChanged(int mode); // the grids are drawn again in the new mode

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
    TMapContext m_mapContext;
    TBitStream m_romBuffer;
    std::unique_ptr<TMap> m_romMap;
    std::unique_ptr<TMap> m_workMap;
    TMap *m_activeMap = nullptr;
    QString m_currentFileName;
    bool m_fileLoaded = false;
    int64_t m_romFileSize = 0;
    int64_t m_extraTilesOffset = kWorkspaceAreaSize;
    int64_t m_extraTilesSize = 0;
    QString m_extraTilesFile;
    QString m_jumpListFile;
    int64_t m_lastWriteTime = -1;
    QStringList m_fileHistory;
    QStringList m_offsetHistory;
    QStringList m_jumpList;
    std::unique_ptr<TScanLocalThread> m_changeMonitor;
    int m_tileType = tt2bitNES;
    int64_t m_romPos = 0;
    int m_bank = 0;
    int m_tileWidth = 8;
    int m_tileHeight = 8;
    int m_maxTilesCount = 256;
    int m_metatileWidth = 1;
    int m_metatileHeight = 1;
    bool m_metatileVertical = false;
    TSheetLayout m_layout;
    int m_editorWide = 1;
    int m_editorHigh = 1;
    bool m_copyAll = false;
    TEditorGrid m_editorTiles{};
    QImage m_sheetImage;
    bool m_pictureMode = false;
    QImage m_blockImage;
    QList<uint16_t> m_blockEntries;
    uint32_t m_gridColors[2] = {0x808080, 0xFAFAFF};
    int m_penMode = 4;
    bool m_animation = false;
    bool m_drawTileImage = false;
    TPaletteState m_palette;
    std::function<bool()> m_unsavedQuery;

    bool m_changeMark = false;
    QString m_title;
    bool m_canUndo = false;
    bool m_canRedo = false;
    int m_dashOffset = 0;
    QTimer m_timer;
};

} // namespace ktm
