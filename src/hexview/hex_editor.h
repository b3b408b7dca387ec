// THexEditor: the hex-editor control. An offset gutter, a hex column and a character column over its
// own copy of the data (THexData), with a ruler, grid, rows of any width (or as many bytes as fit),
// columns, units and blocks, insert and overwrite modes, nibble editing, selection by mouse and keys,
// six character translations and Unicode, undo with descriptions, clipboard, bookmarks and its
// settings as text. Drawing and scrolling touch only the visible rows.
#pragma once

#include "model/char_translation.h"
#include "model/hex_data.h"
#include "model/hex_properties.h"
#include "model/offset_format.h"
#include "model/print_options.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <functional>
#include <memory>

class QMimeData;

namespace ktm {

// How a long load or save ended.
enum class THexIoResult { Done, Failed, Cancelled };

// The shape of the cursor in the column it stands in; the other column always shows a frame.
enum class TCaretShape { Frame, Bar, Underline };

class TMonoText;

class THexEditor : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // The progress event of long loads and saves: called with the percentage done after each piece;
    // returning false cancels the operation.
    using ProgressEvent = std::function<bool(int percent)>;
    // Files are read and written in pieces of this size, one progress event each.
    static constexpr int64_t kIoPiece = int64_t(1) << 20;

    explicit THexEditor(QWidget *parent = nullptr);
    ~THexEditor() override;

    // --- data ---
    THexData &data() { return m_data; }
    const THexData &data() const { return m_data; }
    int64_t DataSize() const { return m_data.size(); }
    uint8_t byteAt(int64_t pos) const { return m_data.at(pos); }
    // Loads a copy of `count` bytes; the cursor goes to 0, undo and marks are cleared.
    bool loadFromBuffer(const void *bytes, int64_t count);
    // Reads the file in pieces into a block of its own and takes it only when the whole file is read:
    // a failed or cancelled load leaves the data as it was.
    THexIoResult loadFromFile(const QString &fileName, const ProgressEvent &progress = {});
    // Writes the whole data in pieces to a temporary file beside the target and puts it in place only
    // when complete (keeping the old file's permissions); with backups on, the old file is first kept
    // under the name plus the backup extension. A failed or cancelled save leaves the file as it was.
    THexIoResult saveToFile(const QString &fileName, const ProgressEvent &progress = {});
    // Why the last load or save failed, naming the file and the system's reason.
    const QString &lastIoError() const { return m_ioError; }
    void createEmptyFile(const QString &untitledName);
    const QString &FileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    bool Modified() const { return m_data.modified(); }
    void setModified(bool value);
    bool ReadOnlyFile() const { return m_readOnlyFile; }
    void setReadOnlyFile(bool value) { m_readOnlyFile = value; }
    bool HasFile() const { return m_hasFile; }

    // --- cursor and selection ---
    int64_t GetCursorPos() const { return m_cursor; }
    bool InCharField() const { return m_inChars; }
    int Nibble() const { return m_nibble; }
    // Moves the cursor (clamped), drops the selection, scrolls it into view.
    void setCursorPos(int64_t pos, bool inChars = false);
    // Applies `edits` (as the model takes them) as one undo step named `description`, then lays the
    // view out again for the new size and puts the cursor at `cursor`, as any edit does.
    bool applyEdits(std::vector<THexEdit> edits, const QString &description, int64_t cursor);
    // Moves the cursor and shows its row at the top (seek from the beginning).
    void Seek(int64_t pos);
    bool hasSelection() const { return m_anchor >= 0; }
    int64_t SelStart() const { return m_anchor >= 0 ? m_anchor : m_cursor; } // the far end
    int64_t SelEnd() const { return m_cursor; }
    int64_t selLow() const { return std::min(SelStart(), SelEnd()); }
    int64_t selHigh() const { return std::max(SelStart(), SelEnd()); }
    int64_t SelCount() const { return hasSelection() ? selHigh() - selLow() + 1 : 0; }
    // Selects [min, max] with the cursor at `end` and the far end at `start`.
    void setSelection(int64_t start, int64_t end);
    void selectAll();
    void clearSelection();
    int64_t firstVisibleRow() const;
    int visibleRows() const;
    int64_t firstDisplayedByte() const;
    int64_t lastDisplayedByte() const;

    // --- editing (each one undo step; false when refused or nothing changed) ---
    bool canEdit() const { return !m_props.ReadOnlyView; }
    // The size can change: editing is on and the size is not fixed.
    bool canResize() const { return canEdit() && !m_props.FixedFileSize; }
    bool typeHexDigit(int digit);
    bool typeChar(QChar c);
    bool deleteSelectionOrByte(bool backspace);
    bool InsertNibble();
    bool DeleteNibble();
    // Replaces the selection (or inserts at the cursor) by `bytes`; overwrites instead where the size is
    // fixed or insert mode is off.
    bool putBytes(const QByteArray &bytes, const QString &description);
    // Converts [pos, pos + count) from one translation to another.
    bool convertRange(int64_t pos, int64_t count, int from, int to);
    bool CanUndo() const { return m_data.canUndo(); }
    bool CanRedo() const { return m_data.canRedo(); }
    QString UndoDescription() const { return m_data.undoDescription(); }
    bool Undo();
    bool Redo();
    bool CanCopy() const { return hasSelection(); }
    bool CanCut() const { return hasSelection() && canResize(); }
    bool CanPaste() const;
    bool CBCopy();
    bool CBCut();
    bool CBPaste();
    // Whether the clipboard holds what this editor put there last.
    bool ownsClipboard() const;
    // The window closes: without "Preserve clipboard contents on close" the editor's own clipboard data
    // is cleared (data other programs put there stays).
    void releaseClipboard();

    // --- drag and drop of data ("OLE drag and drop") ---
    // The bytes a paste or a drop of `mime` puts in: this editor's own bytes, or text from other
    // programs (hex when the clipboard text is hex, else through the translation) while foreign
    // formats are accepted; nothing when it carries neither.
    std::optional<QByteArray> bytesFromMime(const QMimeData *mime) const;
    // The data a drag of the selection carries (as the clipboard gets it).
    QMimeData *selectionMimeData() const;
    // Moves the selected bytes so that they start where the byte at `pos` stands (one step; the size
    // stays, so this works where the size is fixed), or with `copy` puts a copy of them at `pos` as a
    // paste would. False when nothing changed.
    bool moveSelectionTo(int64_t pos, bool copy);
    // Puts dropped bytes at `pos` as a paste at that position would (insert or overwrite by the mode,
    // cut at the end where the size is fixed).
    bool dropBytes(int64_t pos, const QByteArray &bytes);
    // Where a drop at a point of the viewport would put its bytes, or nothing.
    std::optional<int64_t> dropPosition(QPoint pt) const;
    // -1 while no drag is over the editor.
    int64_t dropMarker() const { return m_dropPos; }

    // --- the cursor's look (CaretKind: 0 automatic, a bar while inserting and a frame while
    // overwriting; 1 frame; 2 bar; 3 underline) ---
    TCaretShape caretShape() const;
    // --- modes and settings ---
    const THexProperties &properties() const { return m_props; }
    void setProperties(const THexProperties &props);
    QString PropertiesAsString() const { return m_props.toText(); }
    // Applies the lines it understands; a malformed text changes nothing it does not understand.
    void setPropertiesAsString(const QString &text);
    bool InsertMode() const { return m_props.InsertMode && canResize(); }
    void setInsertMode(bool on);
    bool ReadOnlyView() const { return m_props.ReadOnlyView; }
    void setReadOnlyView(bool on);
    void setFixedFileSize(bool on);
    int Translation() const { return m_props.Translation; }
    void setTranslation(int kind);
    TCharTranslation &translations() { return m_tr; }
    const TCharTranslation &translations() const { return m_tr; }
    bool UnicodeChars() const { return m_props.UnicodeChars; }
    void setUnicodeChars(bool on);
    bool UnicodeBigEndian() const { return m_props.UnicodeBigEndian; }
    void setUnicodeBigEndian(bool on);
    int BytesPerRow() const { return m_bytesPerRow; } // the current width, AUTO included
    bool AutoBytesPerRow() const { return m_props.AutoBytesPerRow; }
    void setBytesPerRow(int n); // 0: automatic
    int BytesPerColumn() const { return m_props.BytesPerColumn; }
    void setBytesPerColumn(int n);
    int BytesPerUnit() const { return m_props.BytesPerUnit; }
    void setBytesPerUnit(int n);
    int BytesPerBlock() const { return m_props.BytesPerBlock; }
    void setBytesPerBlock(int n);
    bool ShowRuler() const { return m_props.ShowRuler; }
    QString OffsetFormat() const { return m_props.OffsetFormat; }
    bool setOffsetFormat(const QString &format); // false (format kept) when it is malformed
    // A position as the gutter shows it, spaces trimmed.
    QString offsetText(int64_t pos) const;
    // Hex text to bytes: digits in pairs, blanks ignored (a last single digit is a low half),
    // nibbles swapped when the editor swaps them; nothing when a character is not a digit or blank.
    std::optional<QByteArray> hexToBytes(const QString &text) const;
    // Find data as the editor searches it: text through the current translation, or hex.
    QByteArray prepareFindData(const QString &text, bool isText) const;

    // --- bookmarks ---
    const THexBookmarks &bookmarks() const { return m_marks; }
    QString BookMarksAsString() const { return bookmarksToString(m_marks); }
    void setBookMarksAsString(const QString &text);
    void toggleBookmark(int n);
    void gotoBookmark(int n);

    // --- printing options, kept between print windows ---
    THexPrintOptions &printOptions() { return m_printOptions; }

    // --- search ---
    int64_t find(const QByteArray &pattern, int64_t from, bool ignoreCase, const std::function<bool(int)> &progress = {}) const;

    // --- drawing helpers shared with printing ---
    QFont editorFont() const { return m_font; }
    // Draws rows [firstRow, firstRow + rows) of the listing at (0, y) in `font` (the whole layout
    // scaled to it); `colors` false for black on white; `printing` leaves out the cursor, marks and focus
    // colours and, with `boldSelection`, prints the selected bytes bold; only [firstByte, endByte) shows.
    void drawListing(QPainter &p, int64_t firstRow, int rows, const QFont &font, int y, bool colors, bool background,
                     bool printing, bool boldSelection, bool ruler, int64_t firstByte = 0, int64_t endByte = -1) const;
    int64_t rowCount() const;
    // Where byte `pos` is drawn in the viewport (hex or character column); empty when off screen.
    QRect byteRect(int64_t pos, bool inChars) const;
    // Width of the offset column on screen (its pop-up menu is the offsets' one).
    int gutterWidth() const { return m_layout.gutter; }
    QString hexByteText(uint8_t b) const;

signals:
    void dataChanged();  // any edit, undo or redo of the data
    void stateChanged(); // cursor, selection, modes or settings
    void statusMessage(const QString &text);
    void keyReleased();
    void bookmarksChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct Layout {
        int cw = 8, lh = 16, ascent = 12;
        int gutter = 0;    // width of the offset column
        int hexStart = 0;  // x of the first hex digit
        int hexEnd = 0;
        int charStart = 0;
        int charEnd = 0;
        int rulerHeight = 0;
        std::vector<int> hexX; // x of each byte of a row in the hex column
    };
    Layout layoutFor(const QFont &font, int bytesPerRow, bool ruler) const;
    void relayout();
    void updateScrollBars();
    void ensureCursorVisible();
    void moveCursor(int64_t pos, bool select, bool inChars);
    void afterEdit(int64_t cursor);
    int autoBytesPerRow() const;
    // The byte under a point of the viewport, and whether it is in the character column.
    std::optional<std::pair<int64_t, bool>> hitTest(QPoint pt) const;
    QChar charAt(int64_t pos) const;
    bool acceptsDrop(const QMimeData *mime) const;
    void startDrag();

    THexData m_data;
    TCharTranslation m_tr;
    THexProperties m_props;
    TOffsetFormat m_offsetFormat;
    THexBookmarks m_marks{};
    THexPrintOptions m_printOptions;
    QFont m_font;
    mutable std::unique_ptr<TMonoText> m_mono; // draws the listing's lines
    Layout m_layout;
    int m_bytesPerRow = 16;
    int64_t m_cursor = 0;
    int64_t m_anchor = -1;
    int m_nibble = 0;
    bool m_inChars = false;
    bool m_dragging = false;
    // A press inside the selection may start a drag of it once the mouse moves far enough.
    QPoint m_dragStart;
    bool m_dragPending = false;
    bool m_droppedHere = false; // set while a drag of ours ends in this editor
    int64_t m_dropPos = -1;
    QPointer<QMimeData> m_clipboardData; // what CBCopy put on the clipboard last
    QString m_fileName;
    QString m_ioError;
    bool m_readOnlyFile = false;
    bool m_hasFile = false;
};

} // namespace ktm
