// The tile maps and the map format.
#include "map_state.h"

namespace ktm {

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

void TMapState::checkActiveMap()
{
    if (m_activeMap->Modified()) {
        emit activeMapChanged();
        m_activeMap->setModified(false);
    }
}

} // namespace ktm
