// The tile maps: the program-wide map format, the map over the document, the workspace's own map and
// whichever map window was activated last.
#pragma once

#include "core/map_format.h"
#include "core/tile_map.h"

#include <QObject>
#include <memory>

namespace ktm {

class TBitStream;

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
    void setActiveMap(TMap &map) { m_activeMap = &map; }
    // Heartbeat: announces a change of the active map's entries once.
    void checkActiveMap();

signals:
    void mapFormatChanged(int format);
    void activeMapChanged(); // the active map's entries changed: its window redraws

private:
    TMapContext m_mapContext;
    std::unique_ptr<TMap> m_romMap;
    std::unique_ptr<TMap> m_workMap;
    TMap *m_activeMap = nullptr;
};

} // namespace ktm
