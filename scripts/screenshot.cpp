// Draws the README's screenshot: the program on a made-up NES image whose character data holds
// recognisable pictures, with its own palette file beside it, run offscreen. The windows are grabbed
// one by one and laid out as the program places them, each under a plain title bar (offscreen windows
// have no frames). Usage: ktm_screenshot OUT.png (scripts/screenshot.sh refreshes docs/screenshot.png).
#include "app/application.h"
#include "app/main_window.h"
#include "app/program_windows.h"
#include "app/settings_path.h"
#include "session/session.h"
#include "session/sheet_state.h"
#include "ui/sheet_view.h"
#include "ui/tile_viewer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// The four colours of the first sub-palette, as the palette file gives them.
const QRgb kColours[4] = {qRgb(20, 28, 51), qRgb(58, 123, 213), qRgb(242, 212, 146), qRgb(232, 85, 62)};

constexpr int kPrgSize = 0x8000;
constexpr int kChrSize = 0x2000;

// 16 x 16 pixels, drawn twice as large: '0'..'3' are colour values, '.' the background (0).
const char *const kSprite[16] = {
    "................", ".....333333.....", "...3322222233...", "..322222222223..",
    "..320022220023..", "..320022220023..", "..322222222223..", "..322200000223..",
    "...3220000223...", "....33222233....", ".....333333.....", "....11111111....",
    "...1111111111...", "...11.1111.11...", "....111..111....", "....00....00....",
};

// The pictures of the first 256 tiles (16 x 16 tiles, 128 x 128 pixels), in the four colours.
QImage drawArt()
{
    QImage art(128, 128, QImage::Format_RGB32);
    art.fill(kColours[0]);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    auto brush = [&](int c) { p.setBrush(QColor(kColours[c])); };
    auto pen = [&](int c, int width) { p.setPen(QPen(QColor(kColours[c]), width)); };

    // A pixel "K" with its shadow, as the program's icon.
    const char *const k[8] = {"........", ".XX..XX.", ".XX.XX..", ".XXXX...", ".XXXX...", ".XX.XX..", ".XX..XX.", "........"};
    brush(1);
    p.drawRect(0, 0, 32, 32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (k[y][x] == 'X') {
                brush(0);
                p.drawRect(x * 4 + 4, y * 4 + 4, 4, 4);
            }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (k[y][x] == 'X') {
                brush(3);
                p.drawRect(x * 4, y * 4, 4, 4);
            }
    // A face.
    brush(2);
    pen(3, 2);
    p.drawEllipse(34, 2, 27, 27);
    p.setPen(Qt::NoPen);
    brush(0);
    p.drawRect(42, 10, 3, 5);
    p.drawRect(51, 10, 3, 5);
    pen(0, 2);
    p.drawArc(40, 12, 16, 12, 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    // A heart.
    QPainterPath heart;
    heart.moveTo(80, 29);
    heart.cubicTo(66, 20, 62, 12, 66, 7);
    heart.cubicTo(70, 2, 78, 3, 80, 9);
    heart.cubicTo(82, 3, 90, 2, 94, 7);
    heart.cubicTo(98, 12, 94, 20, 80, 29);
    brush(3);
    p.drawPath(heart);
    brush(2);
    p.drawRect(70, 8, 3, 3);
    // A character, twice as large.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (kSprite[y][x] != '.') {
                brush(kSprite[y][x] - '0');
                p.drawRect(96 + x * 2, y * 2, 2, 2);
            }
    // Bricks.
    brush(3);
    p.drawRect(0, 32, 128, 16);
    brush(0);
    for (int row = 0; row < 2; ++row) {
        p.drawRect(0, 32 + row * 8 + 7, 128, 1);
        for (int x = (row % 2) * 8; x < 128; x += 16)
            p.drawRect(x + 7, 32 + row * 8, 1, 7);
    }
    // Text.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    pen(2, 1);
    p.drawText(QRect(0, 48, 128, 16), Qt::AlignCenter, QStringLiteral("KORVEL TILES"));
    p.setPen(Qt::NoPen);
    // Rings, stripes, a checkerboard and an ordered-dither ramp.
    for (int r = 15, c = 3; r > 0; r -= 3, c = c == 1 ? 3 : c - 1) {
        brush(c);
        p.drawEllipse(QPoint(16, 80), r, r);
    }
    p.setClipRect(32, 64, 32, 32);
    for (int i = -32; i < 32; i += 6) {
        pen(1 + (i / 6 + 6) % 3, 3);
        p.drawLine(32 + i, 96, 64 + i, 64);
    }
    p.setClipping(false);
    p.setPen(Qt::NoPen);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            brush((x + y) % 2 ? 2 : 1);
            p.drawRect(64 + x * 4, 64 + y * 4, 4, 4);
        }
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    p.end();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int level = y * 3 * 16 / 32; // 0..47 down the block
            const int c = std::min(3, level / 16 + (level % 16 > bayer[y % 4][x % 4] ? 1 : 0));
            art.setPixel(96 + x, 64 + y, kColours[c]);
        }
    p.begin(&art);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    // A landscape: sky, sun, hills and ground.
    brush(1);
    p.drawRect(0, 96, 128, 32);
    brush(3);
    p.drawEllipse(QPoint(100, 106), 7, 7);
    brush(2);
    p.drawEllipse(QPoint(24, 130), 30, 16);
    p.drawEllipse(QPoint(70, 132), 34, 14);
    brush(0);
    p.drawRect(0, 124, 128, 4);
    return art;
}

// NES character data: each 8 x 8 tile is 8 bytes of the low bit plane, then 8 of the high one.
QByteArray encodeNesTiles(const QImage &art)
{
    QByteArray chr(kChrSize, '\0');
    for (int ty = 0; ty < art.height() / 8; ++ty)
        for (int tx = 0; tx < 16; ++tx) {
            char *tile = chr.data() + (ty * 16 + tx) * 16;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const QRgb c = art.pixel(tx * 8 + x, ty * 8 + y);
                    const int v = int(std::find(std::begin(kColours), std::end(kColours), c) - std::begin(kColours)) & 3;
                    tile[y] = char(tile[y] | ((v & 1) << (7 - x)));
                    tile[8 + y] = char(tile[8 + y] | ((v >> 1) << (7 - x)));
                }
        }
    return chr;
}

// An iNES image: header, 32 KiB of program bytes, 8 KiB of character data.
QByteArray makeRom()
{
    QByteArray rom("NES\x1a\x02\x01", 6);
    rom.append(QByteArray(10, '\0'));
    std::mt19937 rng(1986);
    QByteArray prg(kPrgSize, '\0');
    for (char &b : prg)
        b = char(rng() % 7 ? rng() : 0xEA);
    return rom + prg + encodeNesTiles(drawArt());
}

// 256 colours: the four of the art, then rows of hues.
QByteArray makePalette()
{
    QByteArray pal;
    for (int i = 0; i < 256; ++i) {
        const QColor c = i < 4 ? QColor(kColours[i]) : QColor::fromHsv((i % 16) * 22, 60 + (i / 16) * 12, 120 + (i % 8) * 16);
        pal.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
    }
    return pal;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The visible program windows, spread apart by their title bars and a gap, each under a title bar.
QImage compose(const QList<QWidget *> &windows)
{
    constexpr int kTitle = 24, kGap = 10, kMargin = 16;
    struct Placed {
        QWidget *window;
        QPoint at;
    };
    QList<Placed> placed;
    QRect bounds;
    for (QWidget *w : windows) {
        const QRect g = w->geometry();
        // Windows that lie wholly left of or above this one push it right or down.
        int left = 0, above = 0;
        for (QWidget *o : windows) {
            left += o->geometry().right() < g.left() ? 1 : 0;
            above += o->geometry().bottom() < g.top() ? 1 : 0;
        }
        const QPoint at(g.x() + left * kGap, g.y() + above * (kTitle + kGap) + kTitle);
        placed.append({w, at});
        bounds |= QRect(at - QPoint(0, kTitle), QSize(g.width(), g.height() + kTitle));
    }
    QImage shot(bounds.size() + QSize(2 * kMargin, 2 * kMargin), QImage::Format_RGB32);
    shot.fill(QColor(0x5b, 0x6b, 0x7e));
    QPainter p(&shot);
    p.translate(kMargin - bounds.left(), kMargin - bounds.top());
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    p.setFont(titleFont);
    for (const Placed &pl : placed) {
        const QRect client(pl.at, pl.window->size());
        const QRect title(pl.at - QPoint(0, kTitle), QSize(client.width(), kTitle));
        p.fillRect(title, QColor(0x2b, 0x33, 0x45));
        QApplication::windowIcon().paint(&p, QRect(title.left() + 4, title.top() + 4, 16, 16));
        p.setPen(Qt::white);
        p.drawText(title.adjusted(26, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, pl.window->windowTitle());
        p.drawPixmap(client.topLeft(), pl.window->grab());
        p.setPen(QColor(0x1d, 0x23, 0x30));
        p.setBrush(Qt::NoBrush);
        p.drawRect(title.united(client).adjusted(0, 0, -1, -1));
    }
    return shot;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    // A settings file of its own: the picture shows the program as it first starts.
    qputenv("KTM_SETTINGS", dir.filePath(QStringLiteral("korvel-tile-mapper.ini")).toLocal8Bit());
    ktm::KtmApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: ktm_screenshot OUT.png\n");
        return 2;
    }
    const QString rom = dir.filePath(QStringLiteral("demo.nes"));
    if (!writeFile(rom, makeRom()) || !writeFile(dir.filePath(QStringLiteral("demo.act")), makePalette())) {
        std::fprintf(stderr, "ktm_screenshot: cannot write the demo files\n");
        return 1;
    }

    ktm::TSession session(ktm::settingsFilePath());
    ktm::TProgramWindows windows(session);
    windows.QOR->show();
    QTest::qWait(100);
    // As the open dialog opens it, so the palette file beside it comes along; then to the character
    // data behind the header and the program bytes.
    session.OpenFile(rom);
    session.sheet().setROMpos(16 + kPrgSize);
    // The tile editor shows the character: 4 x 4 tiles from the one clicked.
    ktm::Ttilemapform *viewer = windows.tilemapform.get();
    auto *size = viewer->findChild<QComboBox *>(QStringLiteral("TileEditSize"));
    size->setCurrentIndex(size->findText(QStringLiteral("x8(32x32)")));
    QTest::qWait(100);
    auto *sheet = viewer->findChild<ktm::TSheetView *>(QStringLiteral("TileMap"));
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier,
                      QPoint(12 * sheet->cellWidth() + sheet->cellWidth() / 2, sheet->cellHeight() / 2));
    QTest::qWait(600);

    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip))
            shown << w;
    std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    const QImage shot = compose(shown);
    if (!shot.save(args[1], "PNG")) {
        std::fprintf(stderr, "ktm_screenshot: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    std::printf("wrote %s: %dx%d, %d windows\n", qPrintable(args[1]), shot.width(), shot.height(), int(shown.size()));
    return 0;
}
