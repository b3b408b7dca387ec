// The program's colour table, its row and sub-palette selectors and the drawing tools' pixel values.
#pragma once

#include "common.h"
#include "palette_files.h"
#include "tile_codec.h"

#include <QObject>
#include <QRgb>
#include <QVector>
#include <array>
#include <cstdint>

namespace ktm {

// A colour word: red in bits 0-7, green in 8-15, blue in 16-23, bits 24-31 zero.
using TColorWord = uint32_t;

constexpr TColorWord colorWord(int red, int green, int blue)
{
    return TColorWord(red & 0xFF) | TColorWord(green & 0xFF) << 8 | TColorWord(blue & 0xFF) << 16;
}
constexpr TColorWord colorWordFromRrggbb(uint32_t rrggbb)
{
    return colorWord(int(rrggbb >> 16), int(rrggbb >> 8), int(rrggbb));
}
constexpr QRgb toQRgb(TColorWord w)
{
    return qRgb(int(w & 0xFF), int((w >> 8) & 0xFF), int((w >> 16) & 0xFF));
}
constexpr TColorWord colorWordFromQRgb(QRgb c)
{
    return colorWord(qRed(c), qGreen(c), qBlue(c));
}

// Colours a pixel of each tile format can take (the format's N).

// The colour table at start-up for entries 0..95 (0xRRGGBB): sixteen 4-colour game palettes, then a
// rising and a falling grey ramp, each after a green entry.
extern const std::array<uint32_t, 96> DefaultPalette;

// The colour table and its selectors. Pixel value v of the current format shows as entry
// (SmallPalSet * N + BigPalSet * 16 + v) mod 256, N = the format's colour count; every index into
// the table wraps modulo 256. Setters carry their effects as signals; observers that redraw the
// tile views do so only while a file is open.
class TPaletteState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kEntries = 256;

    explicit TPaletteState(QObject *parent = nullptr);

    // --- the table ---
    const std::array<TColorWord, kEntries> &FPalette() const { return m_palette; }
    TColorWord GetColor(int index) const { return m_palette[index & 0xFF]; }
    // Stores the colour; the set palette changes.
    void SetColor(int index, TColorWord color);
    // The colour of pixel value `value` in the current sub-palette, and storing into that entry.
    TColorWord GetCol(int value) const { return GetColor(setBase() + value); }
    void SetCol(int value, TColorWord color) { SetColor(setBase() + value, color); }

    // --- the selectors and the tools' pixel values ---
    TTileType tileType() const { return m_tileType; }
    int colorCount() const { return ColorsPerTileType[m_tileType]; }
    // A new format moves SmallPalSet to BigPalSet div N, Foreground to the format's last colour of a
    // 16-colour row (1, 3, 7 or 15) and Background to 0.
    void setTileType(TTileType type);
    uint8_t BigPalSet() const { return m_bigPalSet; }
    void setBigPalSet(int value);
    uint8_t SmallPalSet() const { return m_smallPalSet; }
    // As setBigPalSet, and the tile sheet and the editor picture are redrawn.
    void setSmallPalSet(int value);
    uint8_t Foreground() const { return m_foreground; }
    void setForeground(int value);
    uint8_t Background() const { return m_background; }
    void setBackground(int value);
    // The first table entry of the current sub-palette.
    int setBase() const { return (m_smallPalSet * colorCount() + m_bigPalSet * 16) & 0xFF; }

    // --- colour tables for 8-bit images ---
    // Entry i < N is the colour of pixel value i; the rest are black.
    QVector<QRgb> BuildSetPalette() const;
    // All 256 table entries in order, for pictures that mix sub-palettes.
    QVector<QRgb> BuildFullPalette() const;

    // --- whole-table commands ---
    // Entries 0..95 from DefaultPalette, the rest black.
    void setDefaultPalette();
    // "Восстановить": entries 0..63 from DefaultPalette and entry 64 black; 65..255 stay.
    void RestorePalette();
    // Loads a palette file or dump (by name and size, see paletteSourceFor) into all 256 entries.
    // Throws KtmError and changes nothing when the file cannot be read or matches no loader.
    void LoadPaletteFile(const QString &fileName);
    // The same over bytes in memory: `head` holds the file's first bytes, `fileSize` its whole size.
    void loadPaletteData(const QByteArray &head, const QString &fileName, qint64 fileSize = -1);
    // Copies a loader palette (blue, green, red, reserved) into the table.
    void applyLoaderPalette(const TLoaderPalette &pal);
    // The table as a loader palette, and saving it as a 768-byte palette file (throws KtmError).
    TLoaderPalette toLoaderPalette() const;
    void SavePaletteFile(const QString &fileName) const;

    // Asks the tile views to redraw (after a colour the user picked, or a row change by a click).
    void requestTileViewsRedraw() { emit tileViewsRedrawRequested(); }

signals:
    // The set palette changed: shared 8-bit images take BuildSetPalette() again.
    void paletteChanged();
    // The palette window, the editor's colour strip and the grid swatches need repainting.
    void redrawPalette();
    // The tile sheet and the editor picture need drawing again.
    void tileViewsRedrawRequested();

private:
    std::array<TColorWord, kEntries> m_palette{};
    TTileType m_tileType = tt2bitNES;
    uint8_t m_bigPalSet = 0;
    uint8_t m_smallPalSet = 0;
    uint8_t m_foreground = 3;
    uint8_t m_background = 0;
};

} // namespace ktm
