// The colour table: selectors and their wrap-around, the set palette, default and restore, and the
// palette file and dump loaders with their dispatch by name and size.
#include "core/error.h"
#include "core/palette.h"
#include "core/palette_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

// A table whose every entry differs from every other, so a wrong index shows.
void fillDistinct(TPaletteState &pal)
{
    // Red is the index, green is 255 minus it, and blue is seven times it cut to a byte. Entry 10
    // becomes (10, 245, 70), which the save test later reads back as bytes 30 to 32.
    for (int i = 0; i < 256; ++i)
        pal.SetColor(i, colorWord(i, 255 - i, (i * 7) & 0xFF));
}

// Repeats the formula in fillDistinct so that a test can work out any entry's expected word
// without reading the table. The two must stay in step.
TColorWord distinct(int i)
{
    return colorWord(i, 255 - i, (i * 7) & 0xFF);
}

QByteArray filled(int size, char byte)
{
    return QByteArray(size, byte);
}

// Writes the listed bytes one after another from offset. Each caller sizes the array first, and
// every call here stays inside it, for example two bytes at 510 of 512.
void put(QByteArray &data, int offset, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        data[offset++] = char(b);
}

} // namespace

// The entry a pixel value shows is value + SmallPalSet × colours of the type + BigPalSet × 16,
// taken mod 256. For tt4bitSNES with big 3 and small 255 this gives 4 + 48 + 4080 = 4132, and 4132
// − 4096 = 36.
TEST(PaletteSelectors, PixelValueToEntryWrapsRoundTheTable)
{
    struct Case {
        TTileType type;
        int big, small, value, entry;
    } cases[] = {
        {tt2bitNES, 2, 1, 3, 39},      // 1*4 + 2*16 + 3
        {tt2bit, 0, 0, 0, 0},          //
        {tt4bit, 1, 0, 5, 21},         //
        {tt4bit, 15, 1, 15, 15},       // 16 + 240 + 15 = 271
        {tt1bit, 15, 7, 1, 255},       // 14 + 240 + 1
        {tt3bitSNES, 15, 2, 7, 7},     // 16 + 240 + 7 = 263
        {tt8bit, 0, 0, 200, 200},      //
        {tt8bit, 2, 0, 255, 31},       // 32 + 255 = 287
        {tt8bitSNES, 0, 1, 10, 10},    // 256 + 10
        {tt4bitSNES, 3, 255, 4, 36},   // 255*16 + 48 + 4 = 4132
    };
    for (const Case &c : cases) {
        TPaletteState pal;
        fillDistinct(pal);
        // The tile type is set before the selectors because setTileType replaces SmallPalSet.
        // Setting it last would undo the case's small value.
        pal.setTileType(c.type);
        pal.setBigPalSet(c.big);
        pal.setSmallPalSet(c.small);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " big " << c.big << " small " << c.small);
        EXPECT_EQ(pal.GetCol(c.value), distinct(c.entry));
        // setBase is the entry that pixel value 0 shows, which is the entry minus the value
        // wrapped into 0..255. For tt8bit with big 2 and value 255 on entry 31, 31 − 255 + 256 =
        // 32, the big-set offset.
        EXPECT_EQ(pal.setBase(), (c.entry - c.value + 256) % 256);

        // SetCol writes through the same mapping as GetCol. Comparing against a snapshot shows
        // that only the mapped entry changed.
        const auto before = pal.FPalette();
        pal.SetCol(c.value, colorWord(1, 2, 3));
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(pal.GetColor(i), i == c.entry ? colorWord(1, 2, 3) : before[i]) << i;
    }
}

// Every selector and index is reduced into 0..255, negatives included: 257 becomes 1, −1 becomes
// 255, GetColor(300) reads entry 44 and SetColor(263) writes entry 7.
TEST(PaletteSelectors, SelectorsAndIndexesAreTakenModulo256)
{
    TPaletteState pal;
    fillDistinct(pal);
    pal.setBigPalSet(257);
    EXPECT_EQ(pal.BigPalSet(), 1);
    pal.setSmallPalSet(-1);
    EXPECT_EQ(pal.SmallPalSet(), 255);
    pal.setForeground(259);
    EXPECT_EQ(pal.Foreground(), 3);
    EXPECT_EQ(pal.GetColor(300), distinct(44));
    EXPECT_EQ(pal.GetColor(-1), distinct(255));
    pal.SetColor(256 + 7, 0xFF112233u);
    EXPECT_EQ(pal.GetColor(7), 0x112233u); // the top byte of a colour word stays zero
}

// Each case starts from small set 9 and background 5. After setTileType, BigPalSet is kept,
// SmallPalSet and Foreground take the values listed for that type, and Background goes back to 0.
// The colour count comes from ColorsPerTileType.
TEST(PaletteSelectors, TileTypeMovesSubPaletteAndToolValues)
{
    struct Case {
        TTileType type;
        int colors, big, small, foreground;
    } cases[] = {
        {tt1bit, 2, 5, 2, 1},       {tt2bit, 4, 9, 2, 3},       {tt2bitNES, 4, 3, 0, 3},
        {tt2bitGBC, 4, 15, 3, 3},   {tt2bitNGP, 4, 4, 1, 3},    {tt2bitVB, 4, 8, 2, 3},
        {tt2bitMSX, 4, 7, 1, 3},    {tt3bitSNES, 8, 9, 1, 7},   {tt3bit, 8, 15, 1, 15},
        {tt4bit, 16, 15, 0, 15},    {tt4bitSNESM, 16, 1, 0, 15}, {tt4bitSNES, 16, 2, 0, 15},
        {tt4bitMSX, 16, 3, 0, 15},  {tt4bitSMS, 16, 4, 0, 15},  {tt8bit, 256, 15, 0, 15},
        {tt8bitSNES, 256, 6, 0, 15}, {tt4bit4x4, 16, 7, 0, 15},
    };
    for (const Case &c : cases) {
        TPaletteState pal;
        pal.setBigPalSet(c.big);
        pal.setSmallPalSet(9);
        pal.setBackground(5);
        // The spy is created after the setup calls, so it counts only what setTileType emits.
        QSignalSpy redraw(&pal, &TPaletteState::tileViewsRedrawRequested);
        pal.setTileType(c.type);
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        EXPECT_EQ(ColorsPerTileType[c.type], c.colors);
        EXPECT_EQ(pal.colorCount(), c.colors);
        EXPECT_EQ(pal.BigPalSet(), c.big);
        EXPECT_EQ(pal.SmallPalSet(), c.small);
        EXPECT_EQ(pal.Foreground(), c.foreground);
        EXPECT_EQ(pal.Background(), 0);
        EXPECT_EQ(redraw.count(), 1); // through the SmallPalSet setter
    }
}

// Each setter emits only what its change needs. Selector changes and SetColor report
// paletteChanged, while the tool values only repaint the palette view.
TEST(PaletteSelectors, SettersSignalWhatMustBeRedrawn)
{
    TPaletteState pal;
    QSignalSpy changed(&pal, &TPaletteState::paletteChanged);
    QSignalSpy redrawPal(&pal, &TPaletteState::redrawPalette);
    QSignalSpy redrawViews(&pal, &TPaletteState::tileViewsRedrawRequested);
    pal.setBigPalSet(2); // the callers redraw the tile views themselves
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(redrawPal.count(), 1);
    EXPECT_EQ(redrawViews.count(), 0);
    pal.setSmallPalSet(1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(redrawViews.count(), 1);
    pal.setForeground(2);
    pal.setBackground(1);
    EXPECT_EQ(changed.count(), 2); // the set palette is untouched by the tools' values
    // The three calls after setBigPalSet together add three palette redraws. Only the total is
    // checked.
    EXPECT_EQ(redrawPal.count(), 4);
    pal.SetColor(3, 0);
    EXPECT_EQ(changed.count(), 3);
}

// BuildSetPalette returns 256 opaque entries. The first n are the table from base = small × n +
// big × 16 onward, wrapping past 255, and the rest are black. With tt1bit, big 0 and small 3,
// entries 0 and 1 show table 6 and 7.
TEST(PaletteTables, SetPaletteShowsTheSubPaletteThenBlack)
{
    struct Case {
        TTileType type;
        int big, small;
    } cases[] = {{tt2bit, 2, 1}, {tt4bit, 15, 1}, {tt1bit, 0, 3}, {tt8bit, 2, 0}, {tt8bit, 0, 0}};
    for (const Case &c : cases) {
        TPaletteState pal;
        fillDistinct(pal);
        pal.setTileType(c.type);
        pal.setBigPalSet(c.big);
        pal.setSmallPalSet(c.small);
        const int n = ColorsPerTileType[c.type];
        // With tt8bit and big 2, base is 32 and n is 256, so set entry 255 shows table entry 31
        // through the % 256 below.
        const int base = c.small * n + c.big * 16;
        const QVector<QRgb> set = pal.BuildSetPalette();
        ASSERT_EQ(set.size(), 256);
        for (int i = 0; i < 256; ++i) {
            const QRgb want = i < n ? toQRgb(distinct((base + i) % 256)) : qRgb(0, 0, 0);
            ASSERT_EQ(set[i], want) << "type " << c.type << " entry " << i;
            ASSERT_EQ(qAlpha(set[i]), 255);
        }
    }
    // BuildFullPalette is the table in index order, with red from the word's low byte as in
    // fillDistinct.
    TPaletteState pal;
    fillDistinct(pal);
    const QVector<QRgb> full = pal.BuildFullPalette();
    ASSERT_EQ(full.size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(full[i], qRgb(i, 255 - i, (i * 7) & 0xFF));
}

// Raw values 0 to 3 in the indexed image select set-palette entries. With tt2bitNES, big 2 and
// small 1, the base is 32 + 4 = 36, so value 3 shows table entry 39, as in the selector test.
TEST(PaletteTables, RawPixelValuesInAnIndexedImageShowTheSubPalette)
{
    TPaletteState pal;
    fillDistinct(pal);
    pal.setTileType(tt2bitNES);
    pal.setBigPalSet(2);
    pal.setSmallPalSet(1);
    QImage img(4, 1, QImage::Format_Indexed8);
    img.setColorTable(pal.BuildSetPalette());
    for (int x = 0; x < 4; ++x)
        img.scanLine(0)[x] = uchar(x);
    EXPECT_EQ(img.pixel(3, 0), qRgb(39, 255 - 39, (39 * 7) & 0xFF));
    EXPECT_EQ(img.pixel(0, 0), qRgb(36, 255 - 36, (36 * 7) & 0xFF));
}

// A fresh state holds DefaultPalette in entries 0 to 95 and black above, with type tt2bitNES,
// foreground 3 and background 0.
TEST(PaletteTables, DefaultTableAndRestore)
{
    TPaletteState pal;
    // A few entries as the default table lists them (RRGGBB): words keep red in the low byte.
    EXPECT_EQ(pal.GetColor(0x01), 0x0030A0u);
    EXPECT_EQ(pal.GetColor(0x13), 0x0024B4u);
    EXPECT_EQ(pal.GetColor(0x40), 0x008000u);
    EXPECT_EQ(pal.GetColor(0x41), 0x1F1F1Fu);
    EXPECT_EQ(pal.GetColor(0x5F), 0x111111u);
    for (int i = 0; i < 96; ++i)
        EXPECT_EQ(pal.GetColor(i), colorWordFromRrggbb(DefaultPalette[i])) << i;
    for (int i = 96; i < 256; ++i)
        EXPECT_EQ(pal.GetColor(i), 0u) << i;
    EXPECT_EQ(pal.tileType(), tt2bitNES);
    EXPECT_EQ(pal.Foreground(), 3);
    EXPECT_EQ(pal.Background(), 0);

    for (int i = 0; i < 256; ++i)
        pal.SetColor(i, colorWord(1, 2, 3));
    QSignalSpy changed(&pal, &TPaletteState::paletteChanged);
    QSignalSpy views(&pal, &TPaletteState::tileViewsRedrawRequested);
    // RestorePalette resets only entries 0 to 63. Entry 64 becomes black, entries 65 and up keep
    // what was written, and the tile views get one redraw request.
    pal.RestorePalette();
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(views.count(), 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(pal.GetColor(i), colorWordFromRrggbb(DefaultPalette[i])) << i;
    EXPECT_EQ(pal.GetColor(64), 0u); // black, not the default green
    for (int i = 65; i < 256; ++i)
        EXPECT_EQ(pal.GetColor(i), colorWord(1, 2, 3)) << i;
}

// The dispatch uses the extension after the last dot of the file name, ignoring case and any dot
// in a folder name. Any extension starting ".gs" is a save state, while ".g" is not. ".dmp" needs
// exactly 512 bytes and ".scn" takes any size. ".bin" means a PPU dump at 16384 bytes or CRAM at
// 256, ".ram" needs 512, and everything else gives None.
TEST(PaletteFiles, DispatchByExtensionAndSize)
{
    using S = TPaletteSource;
    struct Case {
        const char *name;
        qint64 size;
        S source;
    } cases[] = {
        {"a.act", 768, S::PaletteFile},   {"a.PAL", 0, S::PaletteFile},    {"a.pal", 5000, S::PaletteFile},
        {"s.gs0", 402, S::SaveState},     {"s.GS5", 10, S::SaveState},     {"s.sv1", 99999, S::SaveState},
        {"s.gs", 402, S::SaveState},      {"s.gsx", 402, S::SaveState},    {"c.dmp", 512, S::CGRAM},
        {"c.dmp", 513, S::None},          {"c.dmp", 511, S::None},         {"c.scn", 3, S::CGRAM},
        {"c.SCN", 4096, S::CGRAM},        {"p.bin", 16384, S::NesPpu},     {"p.bin", 256, S::CRAM},
        {"p.bin", 1000, S::None},         {"p.bin", 0, S::None},           {"r.ram", 512, S::CRAM},
        {"r.ram", 256, S::None},          {"x.txt", 768, S::None},         {"noext", 768, S::None},
        {"/d.act/noext", 768, S::None},   {"game.nes.pal", 768, S::PaletteFile}, {"x.g", 402, S::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paletteSourceFor(QString::fromUtf8(c.name), c.size), c.source) << c.name << " " << c.size;
}

// The data is read as RGB triplets. With byte k set to 5k, entry i gets red 15i, green 15i + 5 and
// blue 15i + 10, each cut to a byte. Bytes after the first 768 are ignored.
TEST(PaletteFiles, PaletteFileTakesTheFirst768BytesAndZeroesWhatIsMissing)
{
    QByteArray full(768 + 100, '\x77');
    for (int i = 0; i < 768; ++i)
        full[i] = char(i * 5);
    const TLoaderPalette pal = loadPaletteData(full, QStringLiteral("x.act"));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(pal[i].red, uint8_t(15 * i)) << i;
        EXPECT_EQ(pal[i].green, uint8_t(15 * i + 5)) << i;
        EXPECT_EQ(pal[i].blue, uint8_t(15 * i + 10)) << i;
        EXPECT_EQ(pal[i].reserved, 0);
    }

    // TPaletteQuad lists blue, green, red, reserved. A partial last triplet fills only the
    // channels present, so entry 1 gets red 0x40, green 0x50 and blue 0.
    const TLoaderPalette shortPal = loadPaletteData(QByteArray("\x10\x20\x30\x40\x50", 5), QStringLiteral("x.pal"));
    EXPECT_EQ(shortPal[0], (TPaletteQuad{0x30, 0x20, 0x10, 0}));
    EXPECT_EQ(shortPal[1], (TPaletteQuad{0, 0x50, 0x40, 0}));
    for (int i = 2; i < 256; ++i)
        EXPECT_EQ(shortPal[i], TPaletteQuad{}) << i;
    EXPECT_EQ(loadPaletteData(QByteArray(), QStringLiteral("empty.act")), TLoaderPalette{});
}

// Each entry is a little-endian word with red in bits 0–4, green in 5–9 and blue in 10–14, each
// shifted left by 3. Bit 15 is dropped. Word 0x0421 has 1 in every channel, giving 8, 8, 8.
TEST(PaletteFiles, CgramWordsAreFiveBitChannelsShiftedLeft)
{
    QByteArray d = filled(512, 0);
    put(d, 0, {0xFF, 0x7F}); // 0x7FFF
    put(d, 2, {0x1F, 0x00}); // red only
    put(d, 4, {0xE0, 0x03}); // green only
    put(d, 6, {0x00, 0x7C}); // blue only
    put(d, 8, {0x00, 0x80}); // bit 15 alone
    put(d, 510, {0x21, 0x04}); // 1, 1, 1
    const TLoaderPalette pal = loadPaletteData(d, QStringLiteral("c.dmp"));
    EXPECT_EQ(pal[0], (TPaletteQuad{248, 248, 248, 0}));
    EXPECT_EQ(pal[1], (TPaletteQuad{0, 0, 248, 0}));
    EXPECT_EQ(pal[2], (TPaletteQuad{0, 248, 0, 0}));
    EXPECT_EQ(pal[3], (TPaletteQuad{248, 0, 0, 0}));
    EXPECT_EQ(pal[4], TPaletteQuad{});
    EXPECT_EQ(pal[255], (TPaletteQuad{8, 8, 8, 0}));

    // ".scn" reads 512 bytes whatever the size: longer is fine, shorter is an error.
    QByteArray longer = d + filled(100, '\xFF');
    EXPECT_EQ(loadPaletteData(longer, QStringLiteral("c.scn")), pal);
    EXPECT_THROW(loadPaletteData(d.left(511), QStringLiteral("c.scn")), KtmError);
    EXPECT_THROW(loadPaletteData(QByteArray(), QStringLiteral("c.scn")), KtmError);
}

// CRAM words are two bytes. The first byte's low nibble is red and its high nibble green, the
// second byte's low nibble is blue, and each is shifted left by 4. Bytes 0x21, 0x03 give red 16,
// green 32 and blue 48.
TEST(PaletteFiles, CramAndSaveStatesFillSixtyFourEntries)
{
    QByteArray cram = filled(256, 0);
    put(cram, 0, {0xEE, 0x0E});
    put(cram, 2, {0x0F, 0xF0}); // upper half of the second byte is ignored
    put(cram, 126, {0x21, 0x03});
    put(cram, 128, {0xFF, 0xFF}); // beyond the 64 words: not read
    const TLoaderPalette pal = loadPaletteData(cram, QStringLiteral("c.bin"));
    EXPECT_EQ(pal[0], (TPaletteQuad{224, 224, 224, 0}));
    EXPECT_EQ(pal[1], (TPaletteQuad{0, 0, 240, 0}));
    EXPECT_EQ(pal[63], (TPaletteQuad{48, 32, 16, 0}));
    for (int i = 64; i < 256; ++i)
        EXPECT_EQ(pal[i], TPaletteQuad{}) << i;

    // A 512-byte ".ram" file reads the same 64 words from its start.
    QByteArray ram = filled(512, 0);
    ram.replace(0, 256, cram);
    EXPECT_EQ(loadPaletteData(ram, QStringLiteral("c.ram")), pal);

    // A save state holds the 64 words at 0x112. 0x112 + 128 = 402, the state's size, so a 401-byte
    // state is refused.
    QByteArray state = filled(402, '\x55');
    state.replace(0x112, 128, cram.left(128));
    for (const char *name : {"s.gs0", "s.GS5", "s.sv1"})
        EXPECT_EQ(loadPaletteData(state, QString::fromLatin1(name)), pal) << name;
    EXPECT_THROW(loadPaletteData(state.left(401), QStringLiteral("s.gs0")), KtmError);
    EXPECT_THROW(loadPaletteData(QByteArray(), QStringLiteral("s.sv")), KtmError);
}

// The 256 bytes from 0x3F00 to the end of the 16384-byte dump are colour numbers. Each is masked
// with 0x3F and looked up in the master palette, so byte 0x3FFF sets entry 255.
TEST(PaletteFiles, NesPpuDumpMapsColourNumbersThroughTheMasterPalette)
{
    QByteArray d = filled(16384, '\x0D');
    put(d, 0x3F00, {0x00, 0x41, 0x3F, 0x20, 0xFF});
    d[0x3EFF] = 0x30; // just before the palette RAM: not read
    const TLoaderPalette pal = loadPaletteData(d, QStringLiteral("ppu.bin"));
    EXPECT_EQ(pal[0], (TPaletteQuad{0x75, 0x75, 0x75, 0}));
    EXPECT_EQ(pal[1], (TPaletteQuad{0x8F, 0x1B, 0x27, 0})); // 0x41 & 0x3F = 1: 271B8F
    EXPECT_EQ(pal[2], TPaletteQuad{});                      // 0x3F: black
    EXPECT_EQ(pal[3], (TPaletteQuad{0xFF, 0xFF, 0xFF, 0})); // 0x20
    EXPECT_EQ(pal[4], TPaletteQuad{});                      // 0xFF & 0x3F = 0x3F
    EXPECT_EQ(pal[255], TPaletteQuad{});                    // 0x0D: black
}

// The third argument gives the size that selects the loader. Data shorter than that loader needs
// raises KtmError instead of being read past.
TEST(PaletteFiles, HeadShorterThanTheNamedSizeNeverReadsPastTheData)
{
    // The size steers the dispatch; the loader still finds only what the bytes hold.
    EXPECT_THROW(loadPaletteData(filled(100, 1), QStringLiteral("p.bin"), 16384), KtmError);
    EXPECT_THROW(loadPaletteData(filled(100, 1), QStringLiteral("c.dmp"), 512), KtmError);
    EXPECT_THROW(loadPaletteData(filled(100, 1), QStringLiteral("c.bin"), 256), KtmError);
}

// Gives each test a fresh temporary folder. file() writes the bytes there and returns the full
// path.
class PaletteFileIo : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        test::writeFile(p, bytes);
        return p;
    }
    QTemporaryDir dir;
};

// A 256-byte ".bin" is loaded as CRAM, so entries 64 to 255 become black. The whole load asks once
// for a tile view redraw.
TEST_F(PaletteFileIo, LoadingIntoTheTable)
{
    TPaletteState pal;
    QByteArray cram = filled(256, 0);
    put(cram, 0, {0xEE, 0x0E});
    QSignalSpy views(&pal, &TPaletteState::tileViewsRedrawRequested);
    pal.LoadPaletteFile(file(QStringLiteral("genesis.bin"), cram));
    EXPECT_EQ(pal.GetColor(0), colorWord(224, 224, 224));
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(pal.GetColor(i), 0u) << i; // 64..255 black as well
    EXPECT_EQ(views.count(), 1);

    // An oversized ".scn" is read from its start only.
    QByteArray big = filled(1 << 20, '\xFF');
    put(big, 0, {0x1F, 0x00});
    pal.LoadPaletteFile(file(QStringLiteral("big.scn"), big));
    EXPECT_EQ(pal.GetColor(0), colorWord(248, 0, 0));
    EXPECT_EQ(pal.GetColor(255), colorWord(248, 248, 248));
}

// The cases are a missing path, a folder, a save state one byte short and a ".scn" under 512
// bytes. Each throws KtmError naming the path and leaves the table and its signals untouched.
TEST_F(PaletteFileIo, UnreadableFilesLeaveTheTableAndNameTheFile)
{
    TPaletteState pal;
    fillDistinct(pal);
    const auto before = pal.FPalette();
    const QString missing = dir.filePath(QStringLiteral("missing.act"));
    const QString folder = dir.filePath(QStringLiteral("folder.pal"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.pal"));
    const QString shortState = file(QStringLiteral("short.gs1"), filled(401, 1));
    const QString shortScn = file(QStringLiteral("short.scn"), filled(10, 1));
    for (const QString &p : {missing, folder, shortState, shortScn}) {
        QSignalSpy changed(&pal, &TPaletteState::paletteChanged);
        try {
            pal.LoadPaletteFile(p);
            ADD_FAILURE() << "no error for " << p.toStdString();
        } catch (const KtmError &e) {
            EXPECT_TRUE(e.message().contains(p)) << e.message().toStdString();
        }
        EXPECT_EQ(pal.FPalette(), before);
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(PaletteFileIo, FilesOfNoPaletteFormatAreRefusedAndKeepTheTable)
{
    // Dumps of a size their extension does not allow, and extensions no loader knows.
    const struct {
        const char *name;
        int size;
    } cases[] = {{"other.bin", 300}, {"c.bin", 255}, {"c.bin", 16383}, {"c.dmp", 511}, {"c.dmp", 768},
                 {"c.ram", 256},     {"x.txt", 768}, {"noext", 768},    {"p.act.bak", 768}, {"c.ram", 0}};
    TPaletteState pal;
    fillDistinct(pal);
    const auto before = pal.FPalette();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Names repeat across cases, such as "c.bin", so any earlier file is removed before the
        // new one is written.
        QDir(dir.path()).remove(QString::fromLatin1(c.name));
        const QString p = file(QString::fromLatin1(c.name), filled(c.size, '\x44'));
        QSignalSpy changed(&pal, &TPaletteState::paletteChanged);
        try {
            pal.LoadPaletteFile(p);
            ADD_FAILURE() << "loaded";
        } catch (const KtmError &e) {
            // The message names the file and what would have been accepted.
            for (const QString &part : {p, QStringLiteral(".act"), QStringLiteral("768"), QStringLiteral(".scn"),
                                        QStringLiteral(".gs"), QStringLiteral("16384"), QStringLiteral("256")})
                EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString() << " lacks " << part.toStdString();
        }
        EXPECT_EQ(pal.FPalette(), before);
        EXPECT_EQ(changed.count(), 0);
    }
}

// Saving writes 768 bytes of red, green, blue per entry. Loading the file as ".pal" gives back the
// same table.
TEST_F(PaletteFileIo, SavedPaletteReadsBackTheSameColours)
{
    TPaletteState pal;
    fillDistinct(pal);
    const QString p = dir.filePath(QStringLiteral("saved.pal"));
    pal.SavePaletteFile(p);
    const QByteArray bytes = test::readFile(p);
    ASSERT_EQ(bytes.size(), 768);
    EXPECT_EQ(uint8_t(bytes[3 * 10]), 10);      // red first
    EXPECT_EQ(uint8_t(bytes[3 * 10 + 1]), 245); // then green
    EXPECT_EQ(uint8_t(bytes[3 * 10 + 2]), 70);  // then blue

    TPaletteState other;
    other.LoadPaletteFile(p);
    EXPECT_EQ(other.FPalette(), pal.FPalette());

    // The stream writer gives the same bytes, and the same file read as ".act" too.
    EXPECT_EQ(SavePaletteToStream(pal.toLoaderPalette()), bytes);
    EXPECT_EQ(loadPaletteData(bytes, QStringLiteral("x.act")), pal.toLoaderPalette());
}
