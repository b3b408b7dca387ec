// Reading pictures: every picture within the program's side limit is read, however many bytes it takes
// decoded, and one past the limit is refused with a message naming the limit.
#include "core/error.h"
#include "core/picture_io.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&out, "PNG"));
    return bytes;
}

} // namespace

TEST(PictureFiles, EveryPictureWithinTheSideLimitIsReadAndLargerOnesAreRefused)
{
    // 16384 x 2100 true-colour pixels take 137 MB decoded, more than Qt allows by default.
    QImage wide(kMaxPictureSide, 2100, QImage::Format_RGB32);
    wide.fill(qRgb(10, 200, 30));
    wide.setPixel(kMaxPictureSide - 1, 2099, qRgb(1, 2, 3));
    const QImage read = readPicture(png(wide), QStringLiteral("wide.png"));
    ASSERT_EQ(read.size(), wide.size());
    EXPECT_EQ(read.pixel(kMaxPictureSide - 1, 2099), qRgb(1, 2, 3));

    QImage tooWide(kMaxPictureSide + 1, 8, QImage::Format_Indexed8);
    tooWide.setColorTable({qRgb(0, 0, 0)});
    tooWide.fill(0);
    try {
        readPicture(png(tooWide), QStringLiteral("too-wide.png"));
        ADD_FAILURE() << "a picture past the side limit was read";
    } catch (const KtmError &e) {
        EXPECT_TRUE(e.message().contains(QString::number(kMaxPictureSide))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("too-wide.png"))) << e.message().toStdString();
    }
}
