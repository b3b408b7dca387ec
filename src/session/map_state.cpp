// The tile maps and the map format.
#include "map_state.h"

#include "core/bit_stream.h"

#include <QCryptographicHash>
#include <algorithm>
#include <climits>

namespace ktm
{

TMapState::TMapState(TBitStream &romBuffer, QObject *parent) : QObject(parent)
{
    // Both maps start 32 x 30; the workspace map keeps its entries in a stream of its own.
    m_romMap = std::make_unique<TMap>(m_mapContext, romBuffer, 32, 30, mfSingleByte);
    // This map has no document buffer behind it. Its stream is sized to 960 bytes, which is 32 x
    // 30 single-byte entries.
    m_workMap = std::make_unique<TMap>(m_mapContext, 32, 30, mfSingleByte);
    m_workMap->BitReader().setSize(960);
    m_activeMap = m_romMap.get();
    // The digest is taken at construction, so an untouched workspace does not count as changed.
    markWorkspaceSaved();
}

namespace
{

// The workspace as a file would keep it: its size and its stream's bytes, trailing zeros left out (a
// longer stream of zeros holds nothing more). Pending entries are written back first.
QByteArray workspaceDigest(TMap &work)
{
    work.setModified(true);
    const TBitStream &stream = work.BitReader();
    const uint8_t *bytes = stream.constBytes();
    int64_t end = stream.size();
    // Dropping trailing zeros means a stream that only grew by zero bytes hashes the same as
    // before.
    while (end > 0 && bytes[end - 1] == 0)
        --end;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The width and height are hashed too, so a resize that leaves the bytes the same still counts
    // as a change.
    const int32_t size[2] = {work.Width(), work.Height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(size), sizeof size));
    for (int64_t at = 0; at < end;) {
        // Data is hashed in chunks of at most 2^30 bytes, so each length fits in qsizetype even
        // where it is 32 bits.
        const int64_t n = std::min<int64_t>(end - at, int64_t(1) << 30);
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(bytes + at), qsizetype(n)));
        at += n;
    }
    return hash.result();
}

} // namespace

void TMapState::markWorkspaceSaved()
{
    m_savedWorkspace = workspaceDigest(*m_workMap);
}

bool TMapState::workspaceChanged()
{
    return workspaceDigest(*m_workMap) != m_savedWorkspace;
}

bool TMapState::confirmWorkspaceChanges()
{
    if (!m_workspaceQuery || !workspaceChanged()) return true;
    return m_workspaceQuery();
}

TMapState::~TMapState() = default;

void TMapState::setMapFormat(int format)
{
    const TMapFormat f = mapFormatFromListIndex(format);
    // The context and both maps all get the same format, so their entries decode alike.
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
    // The cast to int64_t makes the product of width, height and pattern size overflow-free.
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
    // The position is stored before the map is read from it. The redraw then asks for the scroll
    // range ahead of the drawing.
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
    // These start values mean that if no cell has an entry, high stays negative and no snapshot is
    // taken. An empty moreCells (QRect() has bottom < top) adds nothing.
    int64_t low = INT64_MAX, high = -1;
    for (const QRect &r : {cells, moreCells})
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (const TBlock *entry = map.GetBlock(x, y)) {
                    low = std::min(low, entry->Address());
                    high = std::max(high, entry->Address());
                }
    if (high < 0) return;
    // The length covers the last entry's bytes too. With low 100, high 140 and 2 bytes per entry,
    // 42 bytes are saved.
    map.BitReader().CreateUndoBuffer(low, high - low + map.bytesPerEntry());
}

void TMapState::checkActiveMap()
{
    if (m_activeMap->Modified()) {
        // The signal comes before the flag is cleared. Each change is announced once until the map
        // is modified again.
        emit activeMapChanged();
        m_activeMap->setModified(false);
    }
}

} // namespace ktm
