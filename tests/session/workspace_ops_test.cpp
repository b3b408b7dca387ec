// The workspace's file commands: ".qor" round trips that set the format, the size message keeping the
// workspace as it was, headerless files, the fills, and the picture.
#include "core/error.h"
#include "core/tile_map.h"
#include "session/workspace_ops.h"
#include "support/program_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ktm;

namespace
{

// Fixture over the whole program, with shortcuts to the session's work map.
class WorkspaceOpsTest : public test::ProgramTest
{
protected:
    TMap &work() { return session->maps().WorkMap(); }
    // Gives block k the value first + k, cut to 16 bits, and marks the map modified.
    void setValues(uint16_t first)
    {
        for (int k = 0; k < work().count(); ++k)
            work().GetBlockByIndex(k)->setValue(uint16_t(first + k));
        work().setModified(true);
    }
};

TEST_F(WorkspaceOpsTest, QorRoundTripSetsTheSingleByteFormat)
{
    setValues(3);
    const QString path = dir.filePath(QStringLiteral("screen.QOR"));
    // The saved file is a 2-byte header plus one byte per block of the 32 x 30 map: 2 + 960 = 962
    // bytes.
    saveWorkspaceFile(session->maps(), path, true);
    const QByteArray file = test::readFile(path);
    ASSERT_EQ(file.size(), 962);
    EXPECT_EQ(file.left(2), QByteArray("\x1F\x1D"));
    // A different format and values that cannot fit a byte, so only a load that resets both can
    // pass.
    session->maps().setMapFormat(mfSNES);
    setValues(0x500);
    EXPECT_EQ(loadWorkspaceFile(session->maps(), path, QSize(1, 1)), QSize(32, 30));
    EXPECT_EQ(session->maps().MapFormat(), mfSingleByte);
    EXPECT_EQ(work().Width(), 32);
    EXPECT_EQ(work().Height(), 30);
    for (int k = 0; k < work().count(); ++k)
        ASSERT_EQ(work().Blocks()[size_t(k)].Value(), uint8_t(3 + k)) << k;
}

TEST_F(WorkspaceOpsTest, WrongSizedQorKeepsTheWorkspace)
{
    setValues(7);
    // Snapshot of the work map's bit stream, compared after the failed load to show nothing was
    // written.
    const QByteArray streamBefore(reinterpret_cast<const char *>(work().BitReader().constBytes()),
                                  qsizetype(work().BitReader().size()));
    // The same header as a good file but one byte short of the 962 bytes.
    QByteArray file(961, '\0');
    file[0] = 0x1F, file[1] = 0x1D;
    const QString path = dir.filePath(QStringLiteral("bad.qor"));
    test::writeFile(path, file);
    try {
        loadWorkspaceFile(session->maps(), path, QSize(1, 1));
        FAIL() << "a 961-byte file loaded";
    } catch (const KtmError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Неверный размер карты!")));
    }
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(work().BitReader().constBytes()),
                         qsizetype(work().BitReader().size())),
              streamBefore);
    // Block 5 still holds 7 + 5 = 12 from before the load.
    EXPECT_EQ(work().Blocks()[5].Value(), 12);
}

TEST_F(WorkspaceOpsTest, HeaderlessFileAndSelectionMinimum)
{
    const QString path = dir.filePath(QStringLiteral("screen.bin"));
    // 4096 bytes with no header load as one block per byte, 32 x 128 = 4096.
    QByteArray file(4096, '\0');
    file[0] = 5, file[1] = 5, file[4095] = 0x42;
    test::writeFile(path, file);
    EXPECT_EQ(loadWorkspaceFile(session->maps(), path, QSize(1, 1)), QSize(32, 128));
    EXPECT_EQ(work().Blocks()[0].Value(), 5);
    EXPECT_EQ(work().Blocks()[4095].Value(), 0x42);
    // A header smaller than the map selection is raised to it.
    test::writeFile(path, QByteArray("\x02\x01\x09\x08", 4));
    EXPECT_EQ(loadWorkspaceFile(session->maps(), path, QSize(4, 4)), QSize(4, 4));
    // The file holds only two data bytes, so block 0 gets 9 and block 2, past them, reads 0.
    EXPECT_EQ(work().Blocks()[0].Value(), 9);
    EXPECT_EQ(work().Blocks()[2].Value(), 0);
}

TEST_F(WorkspaceOpsTest, PerFormatFileRoundTrips)
{
    // Each 16-bit format must return 0x1100 + k unchanged through a save and a load.
    for (TMapFormat f : {mfSNES, mfMSX, mfNDS_TS, mfSMS}) {
        session->maps().setMapFormat(f);
        setValues(0x1100);
        const QString path = dir.filePath(QStringLiteral("m.map"));
        saveWorkspaceFile(session->maps(), path, false);
        // Zeroed before loading so the comparison below sees only what the file restored.
        setValues(0);
        EXPECT_EQ(loadWorkspaceFile(session->maps(), path, QSize(1, 1)), QSize(32, 30)) << f;
        for (int k = 0; k < work().count(); ++k)
            ASSERT_EQ(work().Blocks()[size_t(k)].Value(), uint16_t(0x1100 + k)) << f << " " << k;
    }
}

TEST_F(WorkspaceOpsTest, FillsAreWrittenBack)
{
    // A 0x2000-byte ROM of one repeated byte, so the fill's values come from the sheet layout
    // alone.
    open(QStringLiteral("g.nes"), QByteArray(0x2000, '\x55'));
    fillWorkspaceFromSheet(session->maps(), session->sheet());
    work().LoadMapFromPosition(0); // what was written back reads again
    // Block k is compared with the sheet cell at column k % 16, row k / 16: 17 gives (1, 1), 255
    // gives (15, 15).
    for (int k : {0, 17, 255})
        EXPECT_EQ(work().Blocks()[size_t(k)].Value(),
                  session->sheet().sheetLayout().SheetCellSlot(k % 16, k / 16)) << k;
    // Re-read from position 0 after clearing, so this checks what was written back, not just the
    // blocks in memory.
    clearWorkspace(session->maps());
    work().LoadMapFromPosition(0);
    for (const TBlock &b : work().Blocks())
        ASSERT_EQ(b.Value(), 0);
}

TEST_F(WorkspaceOpsTest, PictureOnePixelPerTilePixelAsBmpOrPng)
{
    open(QStringLiteral("g.nes"), QByteArray(0x2000, '\x0F'));
    work().setWidth(2);
    work().setHeight(1);
    // Only block 1 changes, so the two tiles of the 2 x 1 map differ in the picture.
    work().GetBlockByIndex(1)->setValue(1);
    work().setModified(true);
    const QImage pic = renderWorkspacePicture(session->maps(), session->sheet(), session->Palette(),
                                              session->document().RomBuffer());
    // Each tile is 8 x 8 pixels, so two tiles side by side give 16 x 8.
    EXPECT_EQ(pic.size(), QSize(16, 8));
    EXPECT_EQ(pic.format(), QImage::Format_Indexed8);
    EXPECT_EQ(pic.colorCount(), 256);
    // Each extension is checked by the file's leading bytes, then read back and compared at pixel
    // (9, 3), inside the second tile.
    for (const char *name : {"w.bmp", "w.png"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        savePicture(pic, path);
        const QByteArray head = test::readFile(path).left(4);
        EXPECT_TRUE(QByteArray(name).endsWith("png") ? head.startsWith("\x89PNG") : head.startsWith("BM")) << name;
        QImage back(path);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), pic.size());
        EXPECT_EQ(back.pixel(9, 3), pic.pixel(9, 3));
    }
}

} // namespace
