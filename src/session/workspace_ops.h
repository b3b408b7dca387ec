// The workspace's commands over its map: loading and saving workspace map files, the fills from the
// tile sheet and with tile 0, and the workspace as a picture.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace ktm
{

class TBitStream;
class TMapState;
class TSheetState;
class TPaletteState;

// Loads a workspace map file into the workspace map (".qor" by the name's extension, else the layout of
// the current map format). A ".qor" file sets the map format to mfSingleByte. The size never goes
// below `minimum` (the map selection). Throws KtmError with the reason, and then the workspace is as it
// was. Returns the size taken.
QSize loadWorkspaceFile(TMapState &maps, const QString &path, QSize minimum);
// Writes the workspace map in the ".qor" layout or that of the current map format; the file is
// replaced only once completely written. Throws KtmError.
void saveWorkspaceFile(TMapState &maps, const QString &path, bool qor);
// Entry k (index order) takes the tile number the sheet shows at column k mod 16, row k div 16; entries
// past the sheet's 2048 cells take the slot of cell k mod 2048. Written back.
void fillWorkspaceFromSheet(TMapState &maps, const TSheetState &sheet);
// Every entry's value := 0, written back.
void clearWorkspace(TMapState &maps);
// The whole workspace at one pixel per tile pixel, drawn as the full-colour view draws it (the tiles
// at the tile viewer's position in `rom`, each entry in its sub-palette of the whole colour table).
// For tile types whose tiles are not 8 x 8, which that view cannot draw: each entry's tile from the
// tile sheet, mirrored as its flags say, pixel value v of palette p as colour table entry
// (p x colours + v) mod 256.
QImage renderWorkspacePicture(TMapState &maps, const TSheetState &sheet, const TPaletteState &palette,
                              const TBitStream &rom);
// Saves a picture as PNG when the name ends in ".png", else as BMP; replaced only once completely
// written. Throws KtmError.
void savePicture(const QImage &picture, const QString &path);

} // namespace ktm
