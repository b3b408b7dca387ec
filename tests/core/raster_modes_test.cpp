// Grid raster modes and the selection frame look.
#include "core/raster_modes.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace ktm;

// Expected results are indexed by mode number and masked to 24 bits because alpha is not compared.
// A one-pixel line at row 3 is drawn over destination D: row 3 must hold the mode's result and row
// 5 must keep D.
TEST(RasterModes, EachModeGivesTheBitwiseResultItsNameSays)
{
    const uint32_t D = 0x5A3C96, S = 0x33CC0F; // destination and pen colours
    const uint32_t expected[16] = {0x000000,      0xFFFFFF,           D,        ~D & 0xFFFFFF,  S,
                                   ~S & 0xFFFFFF, (S | ~D) & 0xFFFFFF, S & ~D,  (~S | D) & 0xFFFFFF,
                                   ~S & D,        S | D,              ~(S | D) & 0xFFFFFF,
                                   S & D,         ~(S & D) & 0xFFFFFF, S ^ D,    ~(S ^ D) & 0xFFFFFF};
    ASSERT_EQ(penModeNames().size(), 16);
    EXPECT_EQ(penModeNames()[kPenModeCopy], QStringLiteral("Copy"));
    for (int mode = 0; mode < 16; ++mode) {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(QColor(QRgb(0xFF000000 | D)));
        QPainter p(&img);
        // With antialiasing off, the pixels the line covers take the pen colour at full coverage,
        // so the composition result is not blended.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(penModeComposition(mode));
        p.setPen(QPen(QColor(QRgb(0xFF000000 | S)), 1));
        p.drawLine(0, 3, 7, 3);
        p.end();
        EXPECT_EQ(img.pixel(4, 3) & 0xFFFFFF, expected[mode]) << qPrintable(penModeNames()[mode]);
        EXPECT_EQ(img.pixel(4, 5) & 0xFFFFFF, D) << "off the line, mode " << mode;
    }
}

// Frames are painted on a transparent image with offset 0, so any pixel the frame leaves alone
// keeps alpha 0. Pen width and colours are read from single pixels on the left, right and top
// edges.
TEST(RasterModes, StillFramesUseWiderPensOnWideFrames)
{
    auto frame = [](int w, bool animation) {
        QImage img(w, w, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paintSelectionFrame(p, img.size(), animation, 0);
        return img;
    };
    // 16 wide: 1-pixel pens; black left and top edges on a white outline.
    QImage small = frame(16, false);
    EXPECT_EQ(small.pixel(0, 8), qRgb(0, 0, 0));
    EXPECT_EQ(small.pixel(15, 8), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(small.pixel(1, 8)), 0);
    // 32 wide: 2-pixel pens.
    QImage wide = frame(32, false);
    EXPECT_EQ(wide.pixel(0, 16), qRgb(0, 0, 0));
    EXPECT_EQ(wide.pixel(1, 16), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(wide.pixel(2, 16)), 0);
    EXPECT_EQ(wide.pixel(31, 16), qRgb(255, 255, 255));
    EXPECT_EQ(wide.pixel(30, 16), qRgb(255, 255, 255));
    // Animated: dashes of 4 black, 4 white along the top edge, shifted by the offset.
    QImage anim = frame(32, true);
    EXPECT_EQ(anim.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(anim.pixel(5, 0), qRgb(255, 255, 255));
}
