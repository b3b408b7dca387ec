// The hex editor's settings as one value, its "name=value" properties text (kept in the settings file's
// "Editor" section and edited by the options dialog), and the bookmarks text. No widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace ktm {

struct THexProperties {
    // Layout
    int BytesPerRow = 16;
    bool AutoBytesPerRow = false;
    int BytesPerColumn = 1;
    int BytesPerUnit = 1;
    int BytesPerBlock = -1;
    QString OffsetFormat = QStringLiteral("-!10:0x|");
    int Translation = 0;
    bool UnicodeChars = false;
    bool UnicodeBigEndian = false;
    // Editing
    bool ReadOnlyView = false;
    bool AllowInsertMode = true;
    bool InsertMode = true;
    int CaretKind = 0;
    bool FixedFileSize = false;
    bool SwapNibbles = false;
    bool OleDragDrop = true;
    bool CreateBackup = true;
    QString BackupExtension = QStringLiteral(".bak");
    bool ClipboardAsHex = false;
    bool KeepClipboard = true;
    bool ForeignClipboard = true;
    bool WheelZoom = false;
    QChar MaskChar = QChar(0xB7);
    int64_t MaxUndo = 1024 * 1024;
    // Drawing
    bool HexLowerCase = true;
    bool ShowRuler = true;
    bool ShowGrid = true;
    bool DrawFocusFrame = true;
    bool GreySelectionWithoutFocus = true;
    bool Gutter3D = false;
    QString FontName = QStringLiteral("Courier New");
    int FontPixels = 15;
    // Colours as 0xRRGGBB
    uint32_t FontColor = 0x000000;
    uint32_t Background = 0xF0F0F0;
    uint32_t ChangedText = 0x800000;
    uint32_t ChangedBack = 0xFFFFA8;
    uint32_t CursorFrame = 0x000080;
    uint32_t CursorFrameNoFocus = 0x00FFFF;
    uint32_t OffsetText = 0x808080;
    uint32_t OffsetBack = 0xC0DCC0;
    uint32_t CurrentOffsetText = 0xFFFFFF;
    uint32_t CurrentOffsetBack = 0x808080;
    uint32_t OddColumn = 0x0000FF;
    uint32_t EvenColumn = 0x000080;
    uint32_t GridColor = 0xD4D0C8;
    uint32_t ActiveFieldBack = 0xFFFFFF;

    bool operator==(const THexProperties &) const = default;

    // One "Name=Value" line per setting; `except` names settings left out.
    QStringList toLines(const QStringList &except = {}) const;
    QString toText(const QStringList &except = {}) const { return toLines(except).join(u'\n'); }
    // Applies the lines it understands; unknown names and malformed values are skipped. Returns the number
    // of settings applied.
    int fromLines(const QStringList &lines);
    int fromText(const QString &text) { return fromLines(text.split(u'\n')); }
    // Keeps every number in its allowed range.
    void normalize();
};

// Ten bookmarks (numbers 0..9), each a position and whether the cursor stood in the character column.
struct THexBookmark {
    bool set = false;
    int64_t position = 0;
    bool inCharField = false;
    bool operator==(const THexBookmark &) const = default;
};
using THexBookmarks = std::array<THexBookmark, 10>;

// "n:position:field" items joined with ";", e.g. "0:4096:0;4:2:1"; empty without bookmarks.
QString bookmarksToString(const THexBookmarks &marks);
// Malformed items are skipped; positions are kept within [0, maxPosition].
THexBookmarks bookmarksFromString(const QString &text, int64_t maxPosition);

} // namespace ktm
