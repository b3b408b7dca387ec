// Small button pictures drawn by the program itself.
#pragma once

#include <QIcon>
#include <QImage>

namespace ktm {

enum class TGlyph {
    Numbers,      // tile numbers on/off
    Grid,         // grid on/off
    Select,       // select a group of tiles
    OpenPicture,  // show a picture instead of the file
    RemovePicture,
    Undo,
    Redo,
    OpenExtra,    // load extra tiles
    SaveExtra,
    GoToExtra,
    Bookmark,
    GoTo,
    Placeholder,  // the mark of slots with no data
    // the tile editor's commands and tools
    ShiftLeft,
    ShiftRight,
    ShiftUp,
    ShiftDown,
    FlipHorizontal,
    FlipVertical,
    RotateLeft,
    RotateRight,
    Clear,
    OpenBitmap,
    SaveBitmap,
    Pen,
    Fill,
    Dropper,
    // the marks of text maps
    LineBreak,    // an entry holding the line-break code
    TextEnd       // an entry holding the end code
};

QIcon glyphIcon(TGlyph glyph);
QPixmap glyphPixmap(TGlyph glyph, int size = 16);
// Hexadecimal digit glyphs for tile numbers: 16 glyphs of 5 x 10 pixels side by side, digit d at x = 5d.
const QImage &hexDigitGlyphs();

} // namespace ktm
