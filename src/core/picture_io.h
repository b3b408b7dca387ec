// Picture files: BMP and PNG reading and writing, chosen by content and extension, with size limits,
// and the step that turns any picture into 8-bit pixel values with a 256-colour table.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>
#include <QRgb>

class QIODevice;

namespace ktm {

enum class TPictureKind { Bmp, Png };

// Largest picture side read or made from a picture: pictures are whole screens and sprite sheets, and
// a forged header must not make the reader allocate gigabytes.
constexpr int kMaxPictureSide = 16384;

// The writer a file name asks for: PNG for a ".png" extension (any case), else BMP.
TPictureKind pictureKindForName(const QString &fileName);
// "BMP" or "PNG", as QImage's readers and writers name the formats.
const char *pictureFormatName(TPictureKind kind);
// The format of picture bytes from their signature ("BM", the PNG signature); the name's extension
// decides when the content has neither.
TPictureKind pictureKindOf(const QByteArray &data, const QString &fileName);

// Reads a BMP or PNG picture from bytes. `what` names the picture in messages. Throws KtmError for
// data that is no readable picture, is empty, or has a side above kMaxPictureSide.
QImage readPicture(const QByteArray &data, const QString &what);
// The same from a file (read whole; throws KtmError naming the file when it cannot be read).
QImage readPictureFile(const QString &fileName);

// Writes the picture in the given format; throws KtmError when the writer fails.
void writePicture(QIODevice &device, const QImage &picture, TPictureKind kind);
// Writes a picture file, BMP or PNG by its extension, replacing the file only once it is completely
// written. Throws KtmError naming the file.
void savePictureFile(const QString &fileName, const QImage &picture);

// Whether a picture holds pixel values of at most 8 bits (indexed or 8-bit grey): its values are kept.
bool isPaletted(const QImage &picture);
// The pixel values of a picture of at most 8 bits as an Indexed8 image with exactly 256 colours (a
// shorter table is padded with black; 8-bit grey gets the grey ramp). Pictures of more bits go
// through reduceToPalette instead.
QImage toIndexed8(const QImage &picture);
// An Indexed8 picture of the source's size with `colors` (256 entries) as its table: every pixel of
// the source takes the nearest colour of the table (lowest index on ties, no dithering); transparent
// parts are first laid over the table's colour 0, as drawing onto a picture filled with value 0 does.
QImage reduceToPalette(const QImage &picture, const QVector<QRgb> &colors);

} // namespace ktm
