// Workspace map files: the ".qor" layout, the per-format layout with and without its header, the size
// message, the formats without a usual entry layout, and laying entries into a workspace map.
#include "core/error.h"
#include "core/map_format.h"
#include "core/tile_map.h"
#include "core/workspace_file.h"

#include <gtest/gtest.h>
#include <numeric>

using namespace ktm;

namespace {

std::vector<uint16_t> ramp(int n, uint16_t step)
{
    std::vector<uint16_t> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        v[size_t(k)] = uint16_t(k * step + 1);
    return v;
}

TWorkspaceFileContent read(const QByteArray &file, bool qor, TMapFormat f, int width = 32)
{
    return readWorkspaceFile(file, file.size(), qor, f, width);
}

} // namespace

TEST(WorkspaceFile, QorLayoutOfA32x30Workspace)
{
    const auto values = ramp(32 * 30, 0x101);
    const QByteArray file = encodeWorkspaceFile(values, 32, 30, true, mfSNES);
    ASSERT_EQ(file.size(), 962);
    EXPECT_EQ(uint8_t(file[0]), 0x1F);
    EXPECT_EQ(uint8_t(file[1]), 0x1D);
    EXPECT_EQ(uint8_t(file[2 + 5]), uint8_t(values[5])); // the low byte of each value
    const TWorkspaceFileContent c = read(file, true, mfSNES);
    ASSERT_TRUE(c.ok);
    EXPECT_TRUE(c.singleByteFormat);
    EXPECT_EQ(c.width, 32);
    EXPECT_EQ(c.height, 30);
    EXPECT_EQ(c.entryOffset, 2);
}

TEST(WorkspaceFile, QorOfTheWrongSizeIsRefusedWithTheSizeMessage)
{
    QByteArray file = encodeWorkspaceFile(ramp(960, 1), 32, 30, true, mfSingleByte);
    for (const QByteArray &bad : {file.left(961), file + 'x', file.left(1), QByteArray()}) {
        const TWorkspaceFileContent c = read(bad, true, mfSingleByte);
        EXPECT_FALSE(c.ok) << bad.size();
        EXPECT_EQ(c.error, workspaceSizeMessage());
    }
    EXPECT_TRUE(workspaceSizeMessage().startsWith(QStringLiteral("Неверный размер карты!\r\nПодсказка")));
}

TEST(WorkspaceFile, PerFormatHeadersAndEntryLayouts)
{
    struct Case {
        TMapFormat format;
        QByteArray start; // header and the first entry (value 0x1234)
        int size;
    } cases[] = {
        {mfSingleByte, QByteArray("\x20\x1E\x34", 3), 962},
        {mfGBC, QByteArray("\x20\x1E\x34", 3), 962},
        {mfSNES, QByteArray("\x20\x00\x1E\x00\x34\x12", 6), 1924},
        {mfGBA, QByteArray("\x20\x00\x1E\x00\x34\x12", 6), 1924},
        {mfPCE, QByteArray("\x20\x00\x1E\x00\x34\x12", 6), 1924},
        {mfSMS, QByteArray("\x20\x00\x1E\x00\x34\x12", 6), 1924},
        {mfMSX, QByteArray("\x00\x20\x00\x1E\x12\x34", 6), 1924},
        {mfNDS_TS, QByteArray("\x20\x00\x1E\x00\x34\x12\x00\x00", 8), 4 + 960 * 4},
    };
    std::vector<uint16_t> values(960, 0x0101);
    values[0] = 0x1234;
    for (const Case &c : cases) {
        const QByteArray file = encodeWorkspaceFile(values, 32, 30, false, c.format);
        EXPECT_EQ(file.size(), c.size) << c.format;
        EXPECT_EQ(file.left(c.start.size()), c.start) << c.format;
        // Read back with the same format: the header is taken.
        const TWorkspaceFileContent r = read(file, false, c.format, 7);
        ASSERT_TRUE(r.ok) << c.format;
        EXPECT_FALSE(r.singleByteFormat);
        EXPECT_EQ(r.width, 32) << c.format;
        EXPECT_EQ(r.height, 30) << c.format;
        EXPECT_EQ(r.entryOffset, c.start.size() - mapFormatLayout(c.format).bytesPerEntry) << c.format;
    }
}

TEST(WorkspaceFile, HeaderlessFilesTakeTheCurrentWidth)
{
    struct Case {
        TMapFormat format;
        int fileSize, width, height;
    } cases[] = {
        {mfSingleByte, 4096, 32, 128}, // the first bytes (0, 0) do not multiply to 4094
        {mfGBC, 100, 32, 3},
        {mfSNES, 4096, 32, 64},
        {mfMSX, 4096, 16, 128},
        {mfNDS_TS, 4096, 32, 32},
        {mfSingleByte, 5, 32, 1},          // less than a row still gives one row
        {mfSingleByte, 1 << 20, 32, 2048}, // never above 2048 rows
    };
    for (const Case &c : cases) {
        const TWorkspaceFileContent r = read(QByteArray(c.fileSize, '\0'), false, c.format, c.width);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.width, c.width) << c.format << " " << c.fileSize;
        EXPECT_EQ(r.height, c.height) << c.format << " " << c.fileSize;
        EXPECT_EQ(r.entryOffset, 0);
    }
    // A header that describes the file but not a size the workspace takes counts as entries.
    QByteArray zeroWide("\x00\x05", 2);
    EXPECT_EQ(read(zeroWide, false, mfSingleByte).entryOffset, 0);
    QByteArray tooWide(4 + 4000 * 2, '\0');
    tooWide[0] = char(0xA0), tooWide[1] = char(0x0F), tooWide[2] = 1; // 4000 x 1, little-endian
    EXPECT_EQ(read(tooWide, false, mfSNES).entryOffset, 0);
    // Only the head of a large file is looked at: the length comes separately.
    const TWorkspaceFileContent big = readWorkspaceFile(QByteArray("\x20\x1E", 2), 962, false, mfSingleByte, 8);
    EXPECT_EQ(big.width, 32);
    EXPECT_EQ(big.height, 30);
}

TEST(WorkspaceFile, NesHasNoStoredEntries)
{
    EXPECT_THROW(encodeWorkspaceFile(ramp(4, 1), 2, 2, false, mfNES), KtmError);
    const TWorkspaceFileContent r = read(QByteArray(64, '\0'), false, mfNES);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    // The ".qor" layout does not depend on the format.
    EXPECT_EQ(encodeWorkspaceFile(ramp(4, 1), 2, 2, true, mfNES).size(), 6);
}

TEST(WorkspaceFile, LayingEntriesSizesZeroesAndLoadsTheMap)
{
    TMapContext ctx(mfSNES);
    TMap map(ctx, 4, 4, mfSNES);
    for (int k = 0; k < map.count(); ++k)
        map.GetBlockByIndex(k)->setValue(0xFFFF);
    map.setModified(true);
    // An NDS_TS file of 3 x 2 entries: 4-byte slots, so the stream must hold 24 bytes, more than the
    // map's 12 pattern bytes.
    ctx.setMapFormat(mfNDS_TS);
    map.setMapFormat(mfNDS_TS);
    std::vector<uint16_t> values{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    const QByteArray file = encodeWorkspaceFile(values, 3, 2, false, mfNDS_TS);
    const TWorkspaceFileContent c = read(file, false, mfNDS_TS);
    ASSERT_TRUE(c.ok);
    layWorkspaceEntries(map, c, file.mid(qsizetype(c.entryOffset)));
    ASSERT_EQ(map.Width(), 3);
    ASSERT_EQ(map.Height(), 2);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(map.Blocks()[size_t(k)].Value(), values[size_t(k)]) << k;
    // The old entries' bytes are gone: zeroed before the copy.
    for (int64_t a = 24; a < map.BitReader().size(); ++a)
        EXPECT_EQ(map.BitReader().byteAt(a), 0) << a;
    EXPECT_EQ(map.Position(), 0);
}

TEST(WorkspaceFile, EntryBytesRoundTripInEveryFormat)
{
    for (int f = 0; f < kMapFormatCount; ++f) {
        uint8_t b[4] = {9, 9, 9, 9};
        const int n = encodeMapEntry(TMapFormat(f), 0xA5C3, b);
        EXPECT_EQ(n, mapFormatLayout(TMapFormat(f)).bytesPerEntry) << f;
        if (n == 0) continue;
        const uint16_t expect = n == 1 ? 0xC3 : 0xA5C3;
        EXPECT_EQ(decodeMapEntry(TMapFormat(f), b), expect) << f;
        if (n == 4) {
            EXPECT_EQ(b[2] | b[3], 0);
        }
    }
}

// Every layout either writes a file that reads back as the same map (size and entries) or refuses
// the size with a message naming its limit: the ".qor" header holds sides up to 256, the one-byte
// formats' header up to 255, the two-byte headers the workspace's 2048.
TEST(WorkspaceFile, EverySavedSizeReadsBackOrIsRefusedNamingTheLimit)
{
    struct Layout {
        bool qor;
        TMapFormat format;
        int limit;
    };
    const Layout layouts[] = {{true, mfSNES, 256},         {true, mfSingleByte, 256}, {false, mfSingleByte, 255},
                              {false, mfGBC, 255},         {false, mfSNES, 2048},     {false, mfMSX, 2048},
                              {false, mfNDS_TS, 2048}};
    const QSize sizes[] = {{1, 1},   {255, 3},  {3, 255},   {256, 30}, {30, 256}, {257, 2},
                           {300, 30}, {2, 300}, {2048, 2}, {2, 2048}, {7, 5}};
    for (const Layout &l : layouts)
        for (const QSize s : sizes) {
            SCOPED_TRACE(QStringLiteral("%1 format %2, %3 x %4")
                             .arg(l.qor ? "qor" : "B")
                             .arg(int(l.format))
                             .arg(s.width())
                             .arg(s.height())
                             .toStdString());
            const auto values = ramp(s.width() * s.height(), 0x135);
            const bool fits = s.width() <= l.limit && s.height() <= l.limit;
            EXPECT_EQ(maxWorkspaceFileSide(l.qor, l.format), l.limit);
            QByteArray file;
            try {
                file = encodeWorkspaceFile(values, s.width(), s.height(), l.qor, l.format);
            } catch (const KtmError &e) {
                EXPECT_FALSE(fits);
                EXPECT_TRUE(e.message().contains(QString::number(l.limit))) << e.message().toStdString();
                continue;
            }
            ASSERT_TRUE(fits) << "a file was written for a size its header cannot hold";
            // Read back with another current width, as a user loading it later would.
            const TMapFormat readFormat = l.qor ? mfSingleByte : l.format;
            const TWorkspaceFileContent c = read(file, l.qor, readFormat, 17);
            ASSERT_TRUE(c.ok) << c.error.toStdString();
            TMapContext ctx(readFormat);
            TMap map(ctx, 32, 30, readFormat);
            layWorkspaceEntries(map, c, file.mid(qsizetype(c.entryOffset)));
            ASSERT_EQ(QSize(map.Width(), map.Height()), s);
            const int bytes = l.qor ? 1 : mapFormatLayout(l.format).bytesPerEntry;
            for (int k = 0; k < map.count(); ++k)
                ASSERT_EQ(map.Blocks()[size_t(k)].Value(), bytes == 1 ? values[size_t(k)] & 0xFF : values[size_t(k)])
                    << k;
        }
}
