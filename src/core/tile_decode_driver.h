// The loop every sheet decoding path runs: cells row by row, a group of horizontally adjacent cells
// handed to the path's group kernel in one call (their rows stored together), single tiles to its
// tile kernel, and tiles that lie partly outside the data or the raster to the fallback.
//
// Included by each path's source file inside its instruction-set region, so that the loop is compiled
// for the same processor features as the kernels it inlines; everything here has internal linkage.
#pragma once

#include "core/sheet_layout.h"
#include "core/tile_decode.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ktm::tiledecode {
namespace {

// A kernel provides:
//   int group() const                 cells per group (1: no group kernel; at most 8)
//   int reach() const                 bytes either kernel reads from a tile's first byte
//   void decodeRun(const uint8_t *first, uint8_t *out, int64_t stride) const
//                                     group() consecutive slots, the first one's a multiple of the
//                                     format's address group (tt2bitMSX: 4), into adjacent cells
//   bool decodeGroup(const uint8_t *const *tiles, uint8_t *out, int64_t stride) const
//                                     group() tiles from anywhere into adjacent cells; false when it
//                                     does not take them (then they go one by one)
//   void decodeTile(const uint8_t *tile, uint8_t *out, int64_t stride) const

// Decodes the whole cells of a table (row by row, `width` cells a row): slot cellSlot[r x width + c]
// at cell (c, r), -1 for none.
template <class Kernel>
void decodeTable(const Kernel &kernel, const TSheetJob &job, const std::vector<int> &cellSlot, int width, int height)
{
    const TAddressing a = addressing(job.format.type);
    const int64_t lastFirst = job.size - kernel.reach(); // the last first byte read in place
    const int group = kernel.group();
    const int64_t stride = job.dst.stride;
    auto firstOf = [&](int slot) { return a.first(job.romPos, job.slotBase + slot); };
    auto inPlace = [&](int64_t first) { return first >= 0 && first <= lastFirst; };
    for (int r = 0; r < height; ++r) {
        const int *row = cellSlot.data() + size_t(r) * size_t(width);
        uint8_t *out = job.dst.bits + int64_t(r) * 8 * stride;
        for (int c = 0; c < width;) {
            if (group > 1 && c + group <= width) {
                const uint8_t *tiles[8];
                bool whole = true;
                for (int t = 0; t < group && whole; ++t) {
                    const int slot = row[c + t];
                    const int64_t first = slot >= 0 ? firstOf(slot) : -1;
                    whole = slot >= 0 && inPlace(first);
                    if (whole)
                        tiles[t] = job.data + first;
                }
                if (whole && kernel.decodeGroup(tiles, out + 8 * c, stride)) {
                    c += group;
                    continue;
                }
            }
            const int slot = row[c];
            if (slot >= 0) {
                const int64_t first = firstOf(slot);
                if (inPlace(first))
                    kernel.decodeTile(job.data + first, out + 8 * c, stride);
                else
                    job.fallback(job.data, job.size, job.format,
                                 TileAddress(job.format, job.romPos, job.slotBase + slot), job.dst, c, r);
            }
            ++c;
        }
    }
}

// Slots in order, 16 to a row, the sheet's usual layout: groups are runs of consecutive slots, whose
// addresses step by a fixed amount.
template <class Kernel>
void decodeSlotOrder(const Kernel &kernel, const TSheetJob &job)
{
    const TAddressing a = addressing(job.format.type);
    const TRasterView &dst = job.dst;
    const int64_t lastFirst = job.size - kernel.reach();
    const int group = kernel.group();
    const int alignMask = (1 << a.groupShift) - 1;
    const int width = std::min(dst.width / 8, kSheetColumns); // columns wholly inside the raster
    const int rows = dst.height / 8;
    const int64_t stride = dst.stride;
    // Bytes from one run's first slot to the next run's (runs start on address-group boundaries).
    const int64_t runStep = a.first(0, group) - a.first(0, 0);
    for (int k = 0; k < job.count;) {
        const int c = k % kSheetColumns, r = k / kSheetColumns;
        // A whole row inside the data and the raster: runs back to back at a fixed step.
        if (c == 0 && k + kSheetColumns <= job.count && width == kSheetColumns && r < rows) {
            const int slot = job.slotBase + k;
            const int64_t first = a.first(job.romPos, slot);
            if ((slot & alignMask) == 0 && first >= 0 && a.first(job.romPos, slot + kSheetColumns - 1) <= lastFirst) {
                uint8_t *out = dst.bits + int64_t(r) * 8 * stride;
                const uint8_t *src = job.data + first;
                if (group > 1) {
                    for (int x = 0; x < kSheetColumns; x += group, src += runStep)
                        kernel.decodeRun(src, out + 8 * x, stride);
                } else {
                    for (int x = 0; x < kSheetColumns; ++x)
                        kernel.decodeTile(job.data + a.first(job.romPos, slot + x), out + 8 * x, stride);
                }
                k += kSheetColumns;
                continue;
            }
        }
        const int slot = job.slotBase + k;
        if (c >= width || r >= rows) {
            job.fallback(job.data, job.size, job.format, TileAddress(job.format, job.romPos, slot), dst, c, r);
            ++k;
            continue;
        }
        uint8_t *out = dst.bits + int64_t(r) * 8 * stride + 8 * c;
        const int64_t first = a.first(job.romPos, slot);
        if (group > 1 && c + group <= width && k + group <= job.count && (slot & alignMask) == 0 && first >= 0 &&
            a.first(job.romPos, slot + group - 1) <= lastFirst) {
            kernel.decodeRun(job.data + first, out, stride);
            k += group;
            continue;
        }
        if (first >= 0 && first <= lastFirst)
            kernel.decodeTile(job.data + first, out, stride);
        else
            job.fallback(job.data, job.size, job.format, TileAddress(job.format, job.romPos, slot), dst, c, r);
        ++k;
    }
}

template <class Kernel>
void decodeCells(const Kernel &kernel, const TSheetJob &job)
{
    if (job.cells.empty())
        return decodeSlotOrder(kernel, job);
    const TRasterView &dst = job.dst;
    const int columns = dst.width / 8, rows = dst.height / 8; // cells wholly inside the raster
    // The slot shown in each whole cell (-1: none); of slots given the same cell, the last is the one
    // that shows. Cells partly or wholly outside the raster go to the fallback, which clips them.
    int width = 0, height = 0;
    for (int k = 0; k < job.count; ++k) {
        const TSheetCell &cell = job.cells[size_t(k)];
        if (cell.column >= 0 && cell.row >= 0 && cell.column < columns && cell.row < rows) {
            width = std::max(width, cell.column + 1);
            height = std::max(height, cell.row + 1);
        }
    }
    std::vector<int> cellSlot(size_t(width) * size_t(height), -1);
    for (int k = 0; k < job.count; ++k) {
        const TSheetCell &cell = job.cells[size_t(k)];
        if (cell.column < 0 || cell.row < 0)
            continue; // a slot without a cell is not drawn
        if (cell.column < columns && cell.row < rows)
            cellSlot[size_t(cell.row) * size_t(width) + size_t(cell.column)] = k;
        else
            job.fallback(job.data, job.size, job.format, TileAddress(job.format, job.romPos, job.slotBase + k), dst,
                         cell.column, cell.row);
    }
    decodeTable(kernel, job, cellSlot, width, height);
}

} // namespace
} // namespace ktm::tiledecode
