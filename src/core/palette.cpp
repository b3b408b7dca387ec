// The colour table with its selectors, the set palette of the shared 8-bit images and palette loading.
#include "palette.h"

namespace ktm {

// Stored as 0xRRGGBB and converted entry by entry with colorWordFromRrggbb, which puts red in the
// low byte of the colour word.
const std::array<uint32_t, 96> DefaultPalette = {
    0x000000, 0xA03000, 0xD84960, 0xFFC8B8, 0x9090B4, 0x904800, 0xD89000, 0xFCFC90, //
    0xFCD800, 0xD8B400, 0xB49000, 0x906C00, 0x6C4800, 0x00D800, 0x00B400, 0x006C00, //
    0x90D8FC, 0x000000, 0x902400, 0xB42400, 0xFC4800, 0x000000, 0xFCFC00, 0xD8B400, //
    0x00D800, 0xFCFCFC, 0x2490D8, 0x0000D8, 0x6CB4D8, 0xFC00FC, 0xB400B4, 0x900090, //
    0x90D8FC, 0x242448, 0x48486C, 0x6C6C90, 0xB4B4D8, 0x000000, 0xB40000, 0x900000, //
    0xD8D8B4, 0xB4B490, 0x90906C, 0x6C6C90, 0x6CB4D8, 0x00D800, 0x00B400, 0x006C00, //
    0x90D8FC, 0x906C00, 0xB49000, 0xD8B400, 0xFCFC00, 0x000000, 0xFCFC00, 0xD8B400, //
    0x00D800, 0xFCFCFC, 0x2490D8, 0x0000D8, 0x6CB4D8, 0xFC0000, 0xB40000, 0x900000, //
    0x008000, 0x1F1F1F, 0x2F2F2F, 0x3F3F3F, 0x4F4F4F, 0x5F5F5F, 0x6F6F6F, 0x7F7F7F, //
    0x8F8F8F, 0x9F9F9F, 0xAFAFAF, 0xBFBFBF, 0xCFCFCF, 0xDFDFDF, 0xEFEFEF, 0xFFFFFF, //
    0x008000, 0xFFFFFF, 0xEEEEEE, 0xDDDDDD, 0xCCCCCC, 0xBBBBBB, 0xAAAAAA, 0x999999, //
    0x888888, 0x777777, 0x666666, 0x555555, 0x444444, 0x333333, 0x222222, 0x111111, //
};

TPaletteState::TPaletteState(QObject *parent) : QObject(parent)
{
    // The table is filled before any observer can be connected, so the signals emitted here reach
    // nobody.
    setDefaultPalette();
}

void TPaletteState::SetColor(int index, TColorWord color)
{
    // Both index and colour are masked: SetColor(257, c) writes entry 1, and bits 24-31 of c are
    // dropped.
    m_palette[index & 0xFF] = color & 0xFFFFFF;
    emit paletteChanged();
}

void TPaletteState::setTileType(TTileType type)
{
    // Stored first so that colorCount() below already gives the new format's N. For example, N = 4
    // and BigPalSet 10 make SmallPalSet 2.
    m_tileType = type;
    setSmallPalSet(m_bigPalSet / colorCount());
    setForeground(DefaultForeground[type]);
    setBackground(0);
}

void TPaletteState::setBigPalSet(int value)
{
    // Truncated to a byte (300 becomes 44). Unlike setSmallPalSet, it does not ask the tile views
    // to redraw.
    m_bigPalSet = uint8_t(value);
    emit paletteChanged();
    emit redrawPalette();
}

void TPaletteState::setSmallPalSet(int value)
{
    m_smallPalSet = uint8_t(value);
    emit paletteChanged();
    emit redrawPalette();
    emit tileViewsRedrawRequested();
}

void TPaletteState::setForeground(int value)
{
    // Only the palette displays repaint, because the tools' pixel values do not change the set
    // palette.
    m_foreground = uint8_t(value);
    emit redrawPalette();
}

void TPaletteState::setBackground(int value)
{
    m_background = uint8_t(value);
    emit redrawPalette();
}

QVector<QRgb> TPaletteState::BuildSetPalette() const
{
    QVector<QRgb> table(kEntries, qRgb(0, 0, 0));
    const int n = colorCount();
    const int base = setBase();
    // Indices wrap past 255: with base 254 and N = 4, the entries are 254, 255, 0 and 1.
    for (int i = 0; i < n; ++i)
        table[i] = toQRgb(m_palette[(base + i) & 0xFF]);
    return table;
}

QVector<QRgb> TPaletteState::BuildFullPalette() const
{
    QVector<QRgb> table(kEntries);
    for (int i = 0; i < kEntries; ++i)
        table[i] = toQRgb(m_palette[i]);
    return table;
}

void TPaletteState::setDefaultPalette()
{
    // Clearing first is what leaves entries 96..255 black.
    m_palette.fill(0);
    for (size_t i = 0; i < DefaultPalette.size(); ++i)
        m_palette[i] = colorWordFromRrggbb(DefaultPalette[i]);
    emit paletteChanged();
    emit redrawPalette();
}

void TPaletteState::RestorePalette()
{
    // Only the game-palette part is reset. Unlike setDefaultPalette, this also asks the tile views
    // to redraw.
    for (int i = 0; i < 64; ++i)
        m_palette[i] = colorWordFromRrggbb(DefaultPalette[i]);
    m_palette[64] = 0;
    emit paletteChanged();
    emit redrawPalette();
    emit tileViewsRedrawRequested();
}

void TPaletteState::applyLoaderPalette(const TLoaderPalette &pal)
{
    // Channels are taken by name, so the loader's blue-first field order does not matter here.
    for (int i = 0; i < kEntries; ++i)
        m_palette[i] = colorWord(pal[i].red, pal[i].green, pal[i].blue);
    emit redrawPalette();
    emit paletteChanged();
    emit tileViewsRedrawRequested();
}

void TPaletteState::LoadPaletteFile(const QString &fileName)
{
    // loadPaletteFile throws before applyLoaderPalette runs, so a failed load leaves the table and
    // its observers untouched.
    applyLoaderPalette(loadPaletteFile(fileName));
}

void TPaletteState::loadPaletteData(const QByteArray &head, const QString &fileName, qint64 fileSize)
{
    applyLoaderPalette(ktm::loadPaletteData(head, fileName, fileSize));
}

TLoaderPalette TPaletteState::toLoaderPalette() const
{
    TLoaderPalette pal{};
    for (int i = 0; i < kEntries; ++i) {
        const TColorWord w = m_palette[i];
        // Blue sits in bits 16-23 of the colour word, so w >> 16 fills the quad's first (blue)
        // field. The reserved byte is 0.
        pal[i] = TPaletteQuad{uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), 0};
    }
    return pal;
}

void TPaletteState::SavePaletteFile(const QString &fileName) const
{
    savePaletteFile(fileName, toLoaderPalette());
}

} // namespace ktm
