// Picture files: BMP and PNG through Qt's built-in readers and writers, with the program's limits.
#include "picture_io.h"

#include "error.h"
#include "file_io.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cstring>

namespace ktm {

namespace {

// What decoding the largest picture may allocate, in megabytes: its side limit squared at 32 bits a pixel.
constexpr int kPictureAllocationLimitMb = int(int64_t(kMaxPictureSide) * kMaxPictureSide * 4 / (1024 * 1024)) + 1;

// Largest picture file read whole: a 16384 x 16384 true-colour BMP with room to spare.
constexpr int64_t kMaxPictureFileSize = int64_t(1) << 31;

// True only when the data holds at least n bytes and they equal the first n bytes of sig; shorter
// data never matches, so memcmp never reads past the array.
bool startsWith(const QByteArray &data, const char *sig, int n)
{
    return data.size() >= n && std::memcmp(data.constData(), sig, size_t(n)) == 0;
}

} // namespace

// Only a "png" suffix in any case gives PNG; any other suffix, and a name without one, gives BMP.
// QFileInfo::suffix takes the text after the last dot, so "a.tar.PNG" is PNG.
TPictureKind pictureKindForName(const QString &fileName)
{
    return QFileInfo(fileName).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0 ? TPictureKind::Png
                                                                                                : TPictureKind::Bmp;
}

const char *pictureFormatName(TPictureKind kind) { return kind == TPictureKind::Png ? "PNG" : "BMP"; }

// The content decides before the name: a file named x.png that begins with "BM" is read as BMP.
// Data with neither signature, including data of fewer than two bytes, falls back to the name's
// extension.
TPictureKind pictureKindOf(const QByteArray &data, const QString &fileName)
{
    if (startsWith(data, "\x89PNG\r\n\x1a\n", 8))
        return TPictureKind::Png;
    if (startsWith(data, "BM", 2))
        return TPictureKind::Bmp;
    return pictureKindForName(fileName);
}

// The checks run in order: empty data; then the header's size against the side limit, before
// anything is decoded; then decoding; then the decoded size. A forged header is refused without
// any allocation for its pixels.
QImage readPicture(const QByteArray &data, const QString &what)
{
    if (data.isEmpty())
        throw KtmError(QStringLiteral("\"%1\" is empty.").arg(what));
    const TPictureKind kind = pictureKindOf(data, what);
    QByteArray copy = data; // QBuffer needs a modifiable array; the bytes are shared, not copied
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, pictureFormatName(kind));
    // Orientation metadata is not applied, so the pixels come out in the order the file stores
    // them.
    reader.setAutoTransform(false);
    // Qt refuses pictures of more than 128 MB by default; the program takes any picture up to its side
    // limit, which at 32 bits a pixel needs 1 GiB.
    reader.setAllocationLimit(kPictureAllocationLimitMb);
    // Only the header is read here; when it gives no valid size, this check is skipped and the one
    // after read() applies.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide))
        throw KtmError(QStringLiteral("\"%1\" is %2 x %3 pixels; pictures may have at most %4 pixels a side.")
                           .arg(what)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(kMaxPictureSide));
    QImage image = reader.read();
    // A failed read of a picture that would need more than Qt's default 128 MB gets a message
    // naming the program's own limit. For example, 8000 x 5000 x 4 = 160,000,000 bytes is above
    // 134,217,728, so this message is used.
    if (image.isNull() && size.isValid() && int64_t(size.width()) * size.height() * 4 > 128 * 1024 * 1024)
        throw KtmError(QStringLiteral("\"%1\" (%2 x %3 pixels) could not be read as a %4 picture (%5); a picture "
                                      "may take at most %6 MB once decoded.")
                           .arg(what)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(QString::fromLatin1(pictureFormatName(kind)), reader.errorString())
                           .arg(kPictureAllocationLimitMb));
    if (image.isNull())
        throw KtmError(QStringLiteral("\"%1\" is not a readable %2 picture (%3).")
                           .arg(what, QString::fromLatin1(pictureFormatName(kind)), reader.errorString()));
    // Checked again on the decoded image, which covers readers whose header gave no valid size.
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
        throw KtmError(QStringLiteral("\"%1\" is %2 x %3 pixels; pictures may have at most %4 pixels a side.")
                           .arg(what)
                           .arg(image.width())
                           .arg(image.height())
                           .arg(kMaxPictureSide));
    return image;
}

// Files larger than kMaxPictureFileSize (2 GiB) are refused before reading. Each status of
// readSmallFile gets its own message, and the file name serves both as the name in messages and as
// the format fallback in readPicture.
QImage readPictureFile(const QString &fileName)
{
    const SmallFile file = readSmallFile(fileName, kMaxPictureFileSize);
    switch (file.status) {
    case SmallFileStatus::Read:
        break;
    case SmallFileStatus::Missing:
        throw KtmError(QStringLiteral("Cannot open file \"%1\". The file does not exist.").arg(fileName));
    case SmallFileStatus::NotRegular:
        throw KtmError(QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(fileName));
    case SmallFileStatus::TooLarge:
        throw KtmError(QStringLiteral("Cannot open file \"%1\". It is too large for a picture.").arg(fileName));
    case SmallFileStatus::Failed:
        throw KtmError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.error));
    }
    return readPicture(file.bytes, fileName);
}

// The format comes only from `kind`, never from a file name; nothing is undone on the device when
// the writer fails.
void writePicture(QIODevice &device, const QImage &picture, TPictureKind kind)
{
    QImageWriter writer(&device, pictureFormatName(kind));
    if (!writer.write(picture))
        throw KtmError(QStringLiteral("Cannot write the picture. %1").arg(writer.errorString()));
}

// The file is opened, encoded into, then committed. On a failed write the partial file is
// cancelled before the throw, so an existing file keeps its old contents. The format follows the
// extension only, so "x.dat" is written as BMP.
void savePictureFile(const QString &fileName, const QImage &picture)
{
    SafeSaveFile file(fileName);
    file.open();
    QImageWriter writer(&file, pictureFormatName(pictureKindForName(fileName)));
    if (!writer.write(picture)) {
        // The system's reason when the disk refused a write, else the encoder's.
        const QString why = file.writeError().isEmpty() ? writer.errorString() : file.writeError();
        file.cancelWriting();
        throw KtmError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, why));
    }
    file.commit();
}

// Mono, MonoLSB, Indexed8 and Grayscale8 count; every other format reports false.
bool isPaletted(const QImage &picture)
{
    switch (picture.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        return true;
    default:
        return false;
    }
}

QImage toIndexed8(const QImage &picture)
{
    QImage out;
    QVector<QRgb> colors;
    // Grayscale8 has no colour table, so its bytes are copied row by row into an Indexed8 image
    // and paired with the ramp 0..255. Copying per row respects each image's own bytes per line.
    if (picture.format() == QImage::Format_Grayscale8) {
        out = QImage(picture.size(), QImage::Format_Indexed8);
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(out.scanLine(y), picture.constScanLine(y), size_t(picture.width()));
        for (int i = 0; i < 256; ++i)
            colors << qRgb(i, i, i);
    } else {
        // Indexed8 is taken as it is and mono formats keep their table, so pixel values are never
        // remapped.
        out = picture.format() == QImage::Format_Indexed8 ? picture : picture.convertToFormat(QImage::Format_Indexed8);
        colors = out.colorTable();
    }
    // A shorter table, such as the two entries of a mono picture, is padded with opaque black, so
    // every value 0..255 has an entry.
    colors.resize(256, qRgb(0, 0, 0));
    for (QRgb &c : colors)
        c = qRgb(qRed(c), qGreen(c), qBlue(c)); // the table holds colours; transparency is not kept
    out.setColorTable(colors);
    return out;
}

QImage reduceToPalette(const QImage &picture, const QVector<QRgb> &colors)
{
    QImage source = picture;
    // Alpha is flattened by drawing over a picture filled with table colour 0 (black when the
    // table is empty), so transparent pixels match colour 0.
    if (source.hasAlphaChannel()) {
        QImage flat(source.size(), QImage::Format_RGB32);
        flat.fill(colors.isEmpty() ? qRgb(0, 0, 0) : colors[0]);
        QPainter p(&flat);
        p.drawImage(0, 0, source);
        p.end();
        source = flat;
    } else if (source.format() != QImage::Format_RGB32) {
        source = source.convertToFormat(QImage::Format_RGB32);
    }
    // Padding entries take part in the match as black; since ties go to the lowest index, a black
    // entry given earlier in the table still wins.
    QVector<QRgb> table = colors;
    table.resize(256, qRgb(0, 0, 0));
    // The conversion maps each pixel to its nearest table colour and spreads no error. The table
    // is set again afterwards, so the result carries exactly `table`, in that order.
    QImage out = source.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
    out.setColorTable(table);
    return out;
}

} // namespace ktm
