// The tile maps and the map format.
#include "map_state.h"

#include <algorithm>
#include <climits>

namespace ktm
{

TMapState::TMapState(TBitStream &romBuffer, QObject *parent) : QObject(parent)
{
    // Both maps start 32 x 30; the workspace map keeps its entries in a stream of its own.
    m_romMap = std::make_unique<TMap>(m_mapContext, romBuffer, 32, 30, mfSingleByte);
    m_workMap = std::make_unique<TMap>(m_mapContext, 32, 30, mfSingleByte);
    m_workMap->BitReader().setSize(960);
    m_activeMap = m_romMap.get();
}

TMapState::~TMapState() = default;

void TMapState::setMapFormat(int format)
{
    const TMapFormat f = mapFormatFromListIndex(format);
    m_mapContext.setMapFormat(f);
    m_romMap->setMapFormat(f);
    m_workMap->setMapFormat(f);
    emit mapFormatChanged(f);
}

void TMapState::setToolMode(TMapTool mode)
{
    m_toolMode = mode;
    emit toolModeChanged(mode);
}

void TMapState::setCellSize(QSize size)
{
    m_cellSize = QSize(std::clamp(size.width(), 1, 1024), std::clamp(size.height(), 1, 1024));
    emit cellSizeChanged(m_cellSize);
}

void TMapState::setSelectionSize(QSize size)
{
    m_selectionSize = QSize(std::clamp(size.width(), 1, 16), std::clamp(size.height(), 1, 16));
    emit selectionSizeChanged(m_selectionSize);
}

int64_t TMapState::romMapBytes() const
{
    return int64_t(m_romMap->Width()) * m_romMap->Height() * m_romMap->PatternSize();
}

void TMapState::selectEntry(TMap &map, QPoint cell)
{
    map.setCDPosX(cell.x());
    map.setCDPosY(cell.y());
    emit entrySelected(&map);
}

void TMapState::setRDatapos(int64_t position)
{
    m_romMap->setPosition(position);
    m_romMap->LoadMapFromPosition(position);
    emit romMapMoved(position);
    DataMapRedraw();
}

void TMapState::DataMapRedraw()
{
    emit scrollRangeRequested();
    emit drawRequested();
}

void TMapState::snapshot(TMap &map, const QRect &cells)
{
    snapshot(map, cells, QRect());
}

void TMapState::snapshot(TMap &map, const QRect &cells, const QRect &moreCells)
{
    int64_t low = INT64_MAX, high = -1;
    for (const QRect &r : {cells, moreCells})
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (const TBlock *entry = map.GetBlock(x, y)) {
                    low = std::min(low, entry->Address());
                    high = std::max(high, entry->Address());
                }
    if (high < 0) return;
    map.BitReader().CreateUndoBuffer(low, high - low + map.bytesPerEntry());
}

void TMapState::checkActiveMap()
{
    if (m_activeMap->Modified()) {
        emit activeMapChanged();
        m_activeMap->setModified(false);
    }
}

} // namespace ktm
