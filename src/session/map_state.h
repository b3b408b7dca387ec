// The tile maps: the program-wide map format, the map over the document, the workspace's own map and
// whichever map window was activated last.
#pragma once

#include "core/map_format.h"
#include "core/tile_map.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>

namespace ktm
{

class TBitStream;

// What a click on a map does: pick the entry for the tile editor, draw the editor's tiles, type the
// tiles the tile viewer picks one after another, or replace the entries at the cursor with them.
enum class TMapTool { Edit, Draw, Type, Replace };
// Which map window the map drawing goes to.
enum class TDrawTarget { TileMap, Workspace };

class TMapState : public QObject
{
    Q_OBJECT
public:
    explicit TMapState(TBitStream &romBuffer, QObject *parent = nullptr);
    ~TMapState() override;

    // The map format: entries of every map decode in it.
    int MapFormat() const { return m_mapContext.MapFormat(); }
    void setMapFormat(int format);
    TMapContext &mapContext() { return m_mapContext; }
    // The clamp of tile indexes read from map entries: the last tile the sheet drew.
    int MaxTileIndex() const { return m_mapContext.MaxTileIndex(); }
    void setMaxTileIndex(int value) { m_mapContext.setMaxTileIndex(value); }
    // The map over the document (the tile map window's), the workspace's own map, and whichever map
    // window was activated last.
    TMap &RomMap() { return *m_romMap; }
    TMap &WorkMap() { return *m_workMap; }
    TMap &ActiveMap() { return *m_activeMap; }

    // --- whether the workspace holds changes no file has ---
    // The workspace now holds what a file has (it was just saved or loaded; at start it is empty).
    void markWorkspaceSaved();
    // Whether the workspace's size or entries differ from what it held at the last markWorkspaceSaved.
    bool workspaceChanged();
    // Before the program ends: asks through the query set by the workspace window whether to save
    // its changes; returns whether to go on (true when nothing changed or no query is set).
    void setWorkspaceQuery(std::function<bool()> query) { m_workspaceQuery = std::move(query); }
    bool confirmWorkspaceChanges();
    void setActiveMap(TMap &map) { m_activeMap = &map; }
    // Heartbeat: announces a change of the active map's entries once.
    void checkActiveMap();

    // --- the map view state the map windows share ---
    TMapTool toolMode() const { return m_toolMode; }
    void setToolMode(TMapTool mode);
    // Size of one drawn entry in pixels: twice the tile size.
    QSize cellSize() const { return m_cellSize; }
    void setCellSize(QSize size);
    // Width and height in entries of the selection rectangle at the cursor.
    QSize selectionSize() const { return m_selectionSize; }
    void setSelectionSize(QSize size);
    // Bytes an entry takes for navigation and the raw value field: 1 or 2.
    int entrySize() const { return mapFormatLayout(TMapFormat(MapFormat())).patternSize; }
    TDrawTarget drawTarget() const { return m_drawTarget; }
    void setDrawTarget(TDrawTarget target) { m_drawTarget = target; }
    // The pointer over the map picture, clamped to it.
    QPoint lastMouse() const { return m_lastMouse; }
    void setLastMouse(QPoint position) { m_lastMouse = position; }
    // Bytes the map over the document covers: width x height x pattern size.
    int64_t romMapBytes() const;

    // The position of the map over the document: setting it reads the map there and redraws.
    int64_t RDatapos() const { return m_romMap->Position(); }
    void setRDatapos(int64_t position);
    // Asks the drawing target to draw its map again.
    void DataMapDraw() { emit drawRequested(); }
    // The scroll range first (the map's size or format changed), then the drawing.
    void DataMapRedraw();
    // Takes an undo snapshot of the bytes the entries of `cells` (clipped to the map) take, before they
    // are edited: only the span from the lowest to the highest of their addresses, so that edits on the
    // largest maps do not copy the whole map each time.
    void snapshot(TMap &map, const QRect &cells);
    // Moves `map`'s cursor to `cell` and tells its window to show the entry there, as a click selects it.
    void selectEntry(TMap &map, QPoint cell);
    void snapshot(TMap &map, const QRect &cells, const QRect &moreCells);

signals:
    void mapFormatChanged(int format);
    void activeMapChanged(); // the active map's entries changed: its window redraws
    void toolModeChanged(TMapTool mode);
    void cellSizeChanged(QSize size);
    void selectionSizeChanged(QSize size);
    void romMapMoved(qint64 position);
    void scrollRangeRequested();
    void drawRequested();
    void entrySelected(TMap *map);

private:
    TMapContext m_mapContext;
    std::unique_ptr<TMap> m_romMap;
    std::unique_ptr<TMap> m_workMap;
    TMap *m_activeMap = nullptr;
    TMapTool m_toolMode = TMapTool::Edit;
    QSize m_cellSize{16, 16};
    QSize m_selectionSize{1, 1};
    TDrawTarget m_drawTarget = TDrawTarget::TileMap;
    QPoint m_lastMouse;
    QByteArray m_savedWorkspace; // digest of the workspace as last saved or loaded
    std::function<bool()> m_workspaceQuery;
};

} // namespace ktm
