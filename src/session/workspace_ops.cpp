// The workspace's file, fill and picture commands.
#include "workspace_ops.h"

#include "core/error.h"
#include "core/file_io.h"
#include "core/palette.h"
#include "core/sheet_layout.h"
#include "core/tile_map.h"
#include "core/workspace_file.h"
#include "map_picture.h"
#include "map_state.h"
#include "sheet_state.h"

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace ktm
{

QSize loadWorkspaceFile(TMapState &maps, const QString &path, QSize minimum)
{
    // Only the bytes a workspace can hold are read, whatever the file's size.
    const FileRange range = readFileRange(path, 0, kMaxWorkspaceFileBytes);
    // The format of the file is chosen by the name's extension.
    const bool qor = isQorFileName(path);
    TMap &work = maps.WorkMap();
    const TMapFormat current = TMapFormat(maps.MapFormat());
    TWorkspaceFileContent content = readWorkspaceFile(range.bytes, range.fileSize, qor, current, work.Width());
    if (!content.ok) throw KtmError(content.error); // the workspace stays as it was
    // The size never falls below the selection and stays within 1..kMaxWorkspaceSide. Content of
    // 10 x 5 with a minimum of 16 x 16 gives 16 x 16.
    content.width = std::clamp(std::max(content.width, minimum.width()), 1, kMaxWorkspaceSide);
    content.height = std::clamp(std::max(content.height, minimum.height()), 1, kMaxWorkspaceSide);
    if (content.singleByteFormat && current != mfSingleByte) {
        // After switching formats the ROM map is loaded again at the same position, so it is read
        // in the single-byte layout.
        maps.setMapFormat(mfSingleByte);
        TMap &rom = maps.RomMap();
        rom.LoadMapFromPosition(rom.Position());
    }
    // The entries start at entryOffset within the bytes read.
    layWorkspaceEntries(work, content, range.bytes.mid(qsizetype(content.entryOffset)));
    // Counted as saved, so the freshly loaded workspace does not show as unsaved.
    maps.markWorkspaceSaved();
    return QSize(content.width, content.height);
}

void saveWorkspaceFile(TMapState &maps, const QString &path, bool qor)
{
    const TMap &work = maps.WorkMap();
    std::vector<uint16_t> values(size_t(work.count()));
    for (int k = 0; k < work.count(); ++k)
        values[size_t(k)] = work.Blocks()[size_t(k)].Value();
    const QByteArray bytes =
        encodeWorkspaceFile(values, work.Width(), work.Height(), qor, TMapFormat(maps.MapFormat()));
    writeWholeFile(path, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
    maps.markWorkspaceSaved();
}

void fillWorkspaceFromSheet(TMapState &maps, const TSheetState &sheet)
{
    TMap &work = maps.WorkMap();
    const TSheetLayout &layout = sheet.sheetLayout();
    for (int k = 0; k < work.count(); ++k) {
        // Entries past the sheet wrap. With 16 columns and 2048 cells, entry 2050 takes cell 2,
        // that is column 2, row 0.
        const int cell = k % kMaxSheetSlots;
        const int slot = layout.SheetCellSlot(cell % kSheetColumns, cell / kSheetColumns);
        // A cell with no slot (negative) gives value 0.
        work.GetBlockByIndex(k)->setValue(uint16_t(std::max(slot, 0)));
    }
    work.setModified(true);
}

void clearWorkspace(TMapState &maps)
{
    TMap &work = maps.WorkMap();
    for (int k = 0; k < work.count(); ++k)
        work.GetBlockByIndex(k)->setValue(0);
    work.setModified(true);
}

QImage renderWorkspacePicture(TMapState &maps, const TSheetState &sheet, const TPaletteState &palette,
                              const TBitStream &rom)
{
    const TMap &work = maps.WorkMap();
    // The same rendering as the full-colour view, so the saved picture has the colours shown there.
    QImage full = renderMapFullColour(work, QRect(0, 0, work.Width(), work.Height()), maps, sheet, rom, palette);
    // A null result means the full-colour path cannot draw this tile type, so the tile sheet is
    // used instead.
    if (!full.isNull()) return full;
    const int tw = sheet.tileWidth(), th = sheet.tileHeight();
    // At least 1 x 1, and filled with colour 0 so that skipped entries stay blank.
    QImage out(std::max(work.Width() * tw, 1), std::max(work.Height() * th, 1), QImage::Format_Indexed8);
    out.setColorTable(palette.BuildFullPalette());
    out.fill(0);
    const QImage &tiles = sheet.sheetImage();
    // Without an 8-bit sheet at least one tile in size, the blank picture is returned.
    if (tiles.isNull() || tiles.depth() != 8 || tiles.width() < tw || tiles.height() < th) return out;
    const int colours = palette.colorCount();
    const TSheetLayout &layout = sheet.sheetLayout();
    for (int k = 0; k < work.count(); ++k) {
        const TBlock &e = work.Blocks()[size_t(k)];
        const QPoint cell = layout.SheetSlotCell(e.Index());
        // An index the layout places nowhere is left blank.
        if (cell.x() < 0) continue;
        // Source positions are clamped so the tile read lies inside the sheet.
        const int sx = std::min(cell.x() * tw, tiles.width() - tw);
        const int sy = std::min(cell.y() * th, tiles.height() - th);
        const int dx = work.BlockPosX(k) * tw, dy = work.BlockPosY(k) * th;
        const int base = e.Pal() * colours;
        for (int y = 0; y < th; ++y) {
            const uchar *src = tiles.constScanLine(sy + (e.V() ? th - 1 - y : y)) + sx;
            uchar *dst = out.scanLine(dy + y) + dx;
            for (int x = 0; x < tw; ++x)
                dst[x] = uchar((base + src[e.H() ? tw - 1 - x : x]) & 0xFF);
        }
    }
    return out;
}

void savePicture(const QImage &picture, const QString &path)
{
    // Any other suffix, or none, gives BMP.
    const bool png = QFileInfo(path).suffix().compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded in memory first, so a failure throws before the file is touched.
    if (!picture.save(&buffer, png ? "PNG" : "BMP"))
        throw KtmError(QStringLiteral("Cannot write picture \"%1\".").arg(path));
    writeWholeFile(path, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
}

} // namespace ktm
