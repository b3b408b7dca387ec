// Saving on a full disk: every writer of the program fails with the system's reason and leaves the file
// on disk as it was, whether the disk fills within the first 16 KiB of a file or later, and leaves no
// temporary file behind. The disk is filled by limiting what writes may still put on it.
#include "core/error.h"
#include "core/file_io.h"
#include "core/ini_file.h"
#include "core/map_image.h"
#include "core/palette_files.h"
#include "core/picture_io.h"
#include "hexview/hex_editor.h"
#include "support/program_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

// What writes may still put on the disk from now on; lifted when it goes out of scope.
struct DiskSpace {
    explicit DiskSpace(int64_t left) { SafeSaveFile::setTestSpaceLeft(left); }
    ~DiskSpace() { SafeSaveFile::setTestSpaceLeft(-1); }
};

const QString kNoSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (char &c : b)
        c = char(g.bounded(256));
    return b;
}

// Every file in `dir`, hidden ones too (the temporaries are hidden).
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Sizes around the 16 KiB a buffered writer would hold back, and the room left on the disk for each.
struct Fill {
    int64_t size;
    int64_t left;
};
std::vector<Fill> fills()
{
    std::vector<Fill> out;
    for (const int64_t size : {int64_t(1), int64_t(8 << 10), int64_t(16 << 10) - 1, int64_t(16 << 10) + 1,
                               int64_t(1) << 20})
        for (const int64_t short_ : {size, size / 2, int64_t(1), int64_t(4096), int64_t(16 << 10)})
            if (short_ >= 1 && short_ <= size)
                out.push_back({size, size - short_});
    return out;
}

} // namespace

TEST(FullDisk, WholeFileWritesFailAndKeepTheOriginal)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game.bin"));
    for (const Fill &f : fills()) {
        SCOPED_TRACE(QStringLiteral("%1 bytes, %2 left").arg(f.size).arg(f.left).toStdString());
        const QByteArray original = randomBytes(3000, 1);
        test::writeFile(path, original);
        const QByteArray bytes = randomBytes(qsizetype(f.size), 2);
        try {
            DiskSpace full(f.left);
            writeWholeFile(path, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
            ADD_FAILURE() << "a write that did not fit was reported as done";
        } catch (const KtmError &e) {
            EXPECT_TRUE(e.message().contains(kNoSpace)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
        EXPECT_EQ(test::readFile(path), original);
        EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("game.bin")});
        // With exactly the room it needs, it is written.
        DiskSpace exact(f.size);
        writeWholeFile(path, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
        EXPECT_EQ(test::readFile(path), bytes);
    }
}

// The writers that stream into the file (pictures, converter outputs, settings, translation tables,
// palettes, the hex editor's own data) each fail and keep the file.
TEST(FullDisk, EveryStreamingWriterFailsAndKeepsTheFile)
{
    QTemporaryDir dir;
    QImage picture(256, 256, QImage::Format_Indexed8); // about 64 KiB as a BMP, more than 16 as a PNG
    QVector<QRgb> colors;
    for (int i = 0; i < 256; ++i)
        colors << qRgb(i, 255 - i, i / 2);
    picture.setColorTable(colors);
    const QByteArray noise = randomBytes(256 * 256, 3);
    for (int y = 0; y < 256; ++y)
        std::memcpy(picture.scanLine(y), noise.constData() + y * 256, 256);
    TMapImage converter;
    converter.setMapFormat(mfSNES);
    converter.setTileType(tt4bitSNES);
    converter.LoadFromPicture(picture);
    TLoaderPalette palette;

    THexEditor hex;
    const QByteArray hexData = randomBytes(40 << 10, 4);
    hex.loadFromBuffer(hexData.constData(), hexData.size());

    const struct Writer {
        const char *name;
        std::function<void(const QString &)> write;
    } writers[] = {
        {"picture.png", [&](const QString &p) { savePictureFile(p, picture); }},
        {"picture.bmp", [&](const QString &p) { savePictureFile(p, picture); }},
        {"tiles.chr", [&](const QString &p) { converter.SaveToFile(p, rtTiles); }},
        {"map.map", [&](const QString &p) { converter.SaveToFile(p, rtMap); }},
        {"palette.pal", [&](const QString &p) { savePaletteFile(p, palette); }},
        {"hex.bin",
         [&](const QString &p) {
             if (hex.saveToFile(p) != THexIoResult::Done)
                 throw KtmError(hex.lastIoError());
         }},
        {"settings.ini",
         [&](const QString &p) {
             IniFile settings(p);
             // About 24 KiB: a few keys with long values (each new key is looked up among the others).
             for (int i = 0; i < 200; ++i)
                 settings.setValue(QStringLiteral("Section"), QStringLiteral("Key%1").arg(i), QString(120, QLatin1Char('v')));
             if (!settings.save())
                 throw KtmError(settings.lastError());
         }},
    };
    for (const Writer &w : writers) {
        // What the writer puts on the disk when there is room; then room for none, half and all but one
        // byte of it.
        const QString sized = dir.filePath(QStringLiteral("sized-") + QLatin1String(w.name));
        w.write(sized);
        const int64_t size = test::readFile(sized).size();
        QFile::remove(sized);
        for (const int64_t left : {int64_t(0), size / 2, size - 1}) {
            SCOPED_TRACE(QStringLiteral("%1, %2 bytes left").arg(QLatin1String(w.name)).arg(left).toStdString());
            const QString path = dir.filePath(QLatin1String(w.name));
            const QByteArray original = "[Old]\r\nKey=kept\r\n";
            test::writeFile(path, original);
            try {
                DiskSpace full(left);
                w.write(path);
                ADD_FAILURE() << "a write that did not fit was reported as done";
            } catch (const KtmError &e) {
                EXPECT_TRUE(e.message().contains(kNoSpace)) << e.message().toStdString();
            }
            EXPECT_EQ(test::readFile(path), original);
            for (const QString &name : filesIn(dir.path()))
                EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "left behind: " << name.toStdString();
        }
    }
}

// Every output of ktm: exit 1 with the reason, and nothing replaced.
TEST(FullDisk, KtmCommandsFailAndReplaceNothing)
{
    QTemporaryDir dir;
    auto path = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    const QByteArray rom = randomBytes(1 << 20, 5);
    test::writeFile(path("game.bin"), rom);
    test::writeFile(path("game.tbl"), "H10\r\n01=A\r\n02=B\r\n*FF\r\n/00\r\n");
    QByteArray text;
    for (int i = 0; i < 12000; ++i)
        text += "AB\r\n";
    test::writeFile(path("script.txt"), text);
    // 1,024 cells of noise: every output of convert and render is above 16 KiB but the map and palette.
    QImage picture(256, 256, QImage::Format_Indexed8);
    QVector<QRgb> colors;
    for (int i = 0; i < 256; ++i)
        colors << qRgb(i, i, 255 - i);
    picture.setColorTable(colors);
    const QByteArray noise = randomBytes(256 * 256, 6);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            picture.scanLine(y)[x] = uchar(noise[y * 256 + x]) & 0x0F;
    ASSERT_TRUE(picture.save(path("title.png")));
    ASSERT_EQ(test::runTool({QStringLiteral("convert"), path("title.png"), QStringLiteral("--format"), QStringLiteral("snes"),
                             QStringLiteral("--map-format"), QStringLiteral("snes"), QStringLiteral("--tiles"),
                             path("in.chr"), QStringLiteral("--map"), path("in.map")})
                  .code,
              0);

    const QStringList outputs = {path("out.txt"), path("t.chr"), path("t.map"), path("t.pal"), path("back.png"),
                                 path("sheet.bmp"), path("sheet.png")};
    for (const QString &o : outputs)
        test::writeFile(o, "old");
    const QString s = QStringLiteral("sheet");
    const QList<QStringList> commands = {
        {QStringLiteral("insert"), path("game.bin"), QStringLiteral("--table"), path("game.tbl"), QStringLiteral("--start"),
         QStringLiteral("0x100"), QStringLiteral("--in"), path("script.txt")},
        {QStringLiteral("extract"), path("game.bin"), QStringLiteral("--table"), path("game.tbl"),
         QStringLiteral("--start"), QStringLiteral("0"), QStringLiteral("--end"), QStringLiteral("0xFFFF"),
         QStringLiteral("--out"), path("out.txt")},
        {QStringLiteral("convert"), path("title.png"), QStringLiteral("--format"), QStringLiteral("snes"),
         QStringLiteral("--map-format"), QStringLiteral("snes"), QStringLiteral("--tiles"), path("t.chr"),
         QStringLiteral("--map"), path("t.map"), QStringLiteral("--palette"), path("t.pal")},
        {QStringLiteral("render"), QStringLiteral("--tiles"), path("in.chr"), QStringLiteral("--map"), path("in.map"),
         QStringLiteral("--format"), QStringLiteral("snes"), QStringLiteral("--map-format"), QStringLiteral("snes"),
         QStringLiteral("--out"), path("back.png")},
        {s, path("game.bin"), QStringLiteral("--format"), QStringLiteral("snes"), QStringLiteral("--slots"),
         QStringLiteral("2048"), QStringLiteral("--out"), path("sheet.bmp")},
        {s, path("game.bin"), QStringLiteral("--format"), QStringLiteral("snes8"), QStringLiteral("--slots"),
         QStringLiteral("2048"), QStringLiteral("--out"), path("sheet.png")},
    };
    for (const QStringList &args : commands) {
        for (const int64_t left : {int64_t(0), int64_t(4000), int64_t(20000)}) {
            SCOPED_TRACE((args.join(QLatin1Char(' ')) + QStringLiteral(" with %1 bytes left").arg(left)).toStdString());
            test::ToolResult r{};
            {
                DiskSpace full(left);
                r = test::runTool(args);
            }
            EXPECT_EQ(r.code, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(kNoSpace)) << r.err.toStdString();
            EXPECT_EQ(test::readFile(path("game.bin")), rom);
            for (const QString &o : outputs)
                EXPECT_EQ(test::readFile(o), QByteArray("old")) << o.toStdString();
            for (const QString &name : filesIn(dir.path()))
                EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "left behind: " << name.toStdString();
        }
    }
}

class FullDiskProgramTest : public test::ProgramTest
{
};

// F2 from the main window on a disk that fills part-way: a message with the reason, the file as it was,
// and the document still marked changed, for a file below and above 16 KiB.
TEST_F(FullDiskProgramTest, SavingTheDocumentKeepsTheFileAndTheChangeMark)
{
    for (const int size : {8 << 10, 1 << 20}) {
        SCOPED_TRACE(size);
        const QByteArray original = randomBytes(size, 7);
        open(QStringLiteral("game%1.nes").arg(size), original);
        session->document().RomBuffer().CreateUndoBuffer(size / 2, 1);
        session->document().RomBuffer().bytesForWrite(size / 2, 1)[0] ^= 0xFF;
        session->document().markChanged();
        const QString saved = dir.filePath(QStringLiteral("game%1.nes").arg(size));
        for (const int64_t left : {int64_t(0), int64_t(size) - 4096, int64_t(size) - 16 * 1024}) {
            if (left < 0)
                continue;
            SCOPED_TRACE(left);
            QStringList boxes;
            {
                DiskSpace full(left);
                boxes = test::answerMessageBoxes([&] { typeInto(windows->QOR.get(), Qt::Key_F2); },
                                                 {QStringLiteral("OK")});
            }
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes.first().contains(kNoSpace)) << boxes.first().toStdString();
            EXPECT_EQ(test::readFile(saved), original);
            EXPECT_TRUE(session->document().RomBuffer().Modified());
            EXPECT_TRUE(windows->QOR->windowTitle().contains(QLatin1Char('*')))
                << windows->QOR->windowTitle().toStdString();
        }
        // Room again: the same key saves.
        typeInto(windows->QOR.get(), Qt::Key_F2);
        EXPECT_EQ(test::readFile(saved), document().left(size));
        EXPECT_NE(test::readFile(saved), original);
    }
}
