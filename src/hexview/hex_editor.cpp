// THexEditor: the hex-editor control.
#include "hex_editor.h"

#include "core/error.h"
#include "core/file_io.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace ktm {

namespace {

// Copy and drag put the selected bytes under this private format beside a text form; paste and
// drop read it before any text, and CanPaste accepts it even when ForeignClipboard is off.
const QString kRawMime = QStringLiteral("application/x-korvel-hex-bytes");

// Colour properties hold 0xRRGGBB; OR-ing in 0xFF000000 makes the QRgb fully opaque, so a stored
// value with no alpha byte is not drawn transparent.
QColor rgb(uint32_t c) { return QColor(QRgb(0xFF000000u | c)); }

// The character cell of byte i of a row in the hex column: two digits per byte, one blank between
// columns and one more between blocks, so a whole row is text in a fixed-pitch font.
int hexCell(int i, int bytesPerColumn, int bytesPerBlock)
{
    // Example: bytesPerColumn 4, bytesPerBlock 8, i = 9 gives 18 + 2 + 1 = 21. A bytesPerBlock of
    // zero or less (setBytesPerBlock stores -1) adds no block gaps.
    return 2 * i + i / bytesPerColumn + (bytesPerBlock > 0 ? i / bytesPerBlock : 0);
}

// The layout measures every cell as the width of '0', so a font that does not resolve to fixed
// pitch is replaced by the system's fixed font at the same pixel size.
QFont fontFor(const THexProperties &p)
{
    QFont f(p.FontName);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(p.FontPixels);
    if (!QFontInfo(f).fixedPitch()) {
        QFont sys = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        sys.setPixelSize(p.FontPixels);
        return sys;
    }
    return f;
}

} // namespace

// Order matters: layoutFor reads m_offsetFormat to size the gutter and measures with m_font, so
// both are set before the closing relayout.
THexEditor::THexEditor(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("HexEditor"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent fills the whole viewport itself, so Qt need not clear it before each paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_offsetFormat = *TOffsetFormat::parse(m_props.OffsetFormat);
    m_font = fontFor(m_props);
    m_data.setUndoLimit(m_props.MaxUndo);
    setAcceptDrops(m_props.OleDragDrop);
    viewport()->setAcceptDrops(m_props.OleDragDrop);
    relayout();
}

THexEditor::~THexEditor() = default;

// --- data ---

bool THexEditor::loadFromBuffer(const void *bytes, int64_t count)
{
    // A failed load returns before any state changes. A success puts the cursor at the start with
    // no selection and the first nibble, and marks the editor as having no file behind it.
    if (!m_data.load(bytes, count)) return false;
    m_cursor = 0;
    m_anchor = -1;
    m_nibble = 0;
    m_hasFile = false;
    relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit stateChanged();
    return true;
}

// The whole file is read into one new block before it replaces the current data, so a failure or a
// cancel at any point leaves the editor showing what it had.
THexIoResult THexEditor::loadFromFile(const QString &fileName, const ProgressEvent &progress)
{
    // Only a regular file: a pipe would block the window for ever and a device could be endless.
    if (!QFileInfo(fileName).isFile()) return THexIoResult::Failed;
    QFile f(fileName);
    // Unbuffered because the reads go straight into the block in kIoPiece pieces.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return THexIoResult::Failed;
    const int64_t size = f.size();
    // At least one byte is allocated so an empty file still yields a valid block; the size passed
    // to adopt stays 0.
    TBitStream::Block block = TBitStream::allocateBlock(std::max<int64_t>(size, 1));
    if (!block) return THexIoResult::Failed;
    int64_t done = 0;
    while (done < size) {
        const int64_t n = f.read(reinterpret_cast<char *>(block.get()) + done, std::min(kIoPiece, size - done));
        if (n <= 0) return THexIoResult::Failed; // an error, or the file shrank while it was read
        done += n;
        // size is above zero inside the loop, so the percentage never divides by zero: 250 of 1000
        // bytes reports 25. A progress callback returning false cancels, and the block is dropped.
        if (progress && !progress(int(done * 100 / size))) return THexIoResult::Cancelled;
    }
    // Only after the full read does the data change hands, followed by the same cursor reset as
    // loadFromBuffer.
    m_data.adopt(std::move(block), size);
    m_cursor = 0;
    m_anchor = -1;
    m_nibble = 0;
    relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    m_fileName = QFileInfo(fileName).absoluteFilePath();
    m_hasFile = true;
    // The read-only flag follows the file's writability at load time; saveToFile clears it.
    m_readOnlyFile = !QFileInfo(fileName).isWritable();
    emit stateChanged();
    return THexIoResult::Done;
}

THexIoResult THexEditor::saveToFile(const QString &fileName, const ProgressEvent &progress)
{
    // Through a temporary that keeps the original's permissions and owner, never over a pipe or device;
    // every write is checked, so a full disk fails the save and leaves the file as it was.
    m_ioError.clear();
    try {
        SafeSaveFile f(fileName);
        f.open();
        const int64_t size = m_data.size();
        int64_t done = 0;
        while (done < size) {
            const int64_t chunk = std::min(kIoPiece, size - done);
            // A short write stops the loop, so done stays below size, the backup is skipped and
            // commit reports the failure.
            if (f.write(reinterpret_cast<const char *>(m_data.data()) + done, chunk) != chunk)
                break; // commit() fails with the system's reason
            done += chunk;
            // Cancelling returns before setModified, so the data keeps its modified flag and the
            // target file keeps its old content.
            if (progress && !progress(int(done * 100 / size))) {
                f.cancelWriting(); // the temporary goes, the file stays as it was
                return THexIoResult::Cancelled;
            }
        }
        // The backup is taken once the new content is complete, just before it replaces the file.
        if (done == size && m_props.CreateBackup && QFileInfo(fileName).isFile())
            copyFile(fileName, fileName + m_props.BackupExtension);
        // commit runs in every non-cancelled case; a KtmError from open, copyFile or commit lands
        // in the catch with the editor's name and flags untouched.
        f.commit();
    } catch (const KtmError &e) {
        m_ioError = e.message();
        return THexIoResult::Failed;
    }
    // Only a completed save retargets the editor: a save under a new name makes that file the
    // current one, now writable and unmodified.
    m_fileName = QFileInfo(fileName).absoluteFilePath();
    m_hasFile = true;
    m_readOnlyFile = false;
    setModified(false);
    return THexIoResult::Done;
}

void THexEditor::createEmptyFile(const QString &untitledName)
{
    // An empty buffer resets cursor, selection and scroll; the name is set afterwards, so
    // stateChanged is emitted again to report it.
    loadFromBuffer(nullptr, 0);
    m_fileName = untitledName;
    m_hasFile = false;
    m_readOnlyFile = false;
    emit stateChanged();
}

void THexEditor::setModified(bool value)
{
    m_data.setModified(value);
    viewport()->update();
    emit stateChanged();
}

// --- layout ---

THexEditor::Layout THexEditor::layoutFor(const QFont &font, int bpr, bool ruler) const
{
    // Character width and line height are kept at least 1 because visibleRows, hitTest and the row
    // arithmetic divide by them.
    Layout l;
    const QFontMetrics fm(font);
    l.cw = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    l.lh = std::max(1, fm.height());
    l.ascent = fm.ascent();
    // The gutter is sized by the widest offset, that of the last byte; empty data formats offset
    // 0.
    const int digits = int(m_offsetFormat.format(std::max<int64_t>(m_data.size(), 1) - 1, m_data.size(), bpr,
                                                 m_props.BytesPerColumn, m_props.HexLowerCase)
                               .size());
    // One cell more than the digits plus half a cell; the bookmark number is drawn in that spare
    // cell at gutter - cw. Example: cw 8, 8 digits gives 76, so hexStart is 80.
    l.gutter = (digits + 1) * l.cw + l.cw / 2;
    l.hexStart = l.gutter + l.cw / 2;
    l.hexX.resize(size_t(bpr));
    const int bpc = std::max(1, m_props.BytesPerColumn);
    const int bpb = m_props.BytesPerBlock;
    for (int i = 0; i < bpr; ++i)
        l.hexX[size_t(i)] = l.hexStart + hexCell(i, bpc, bpb) * l.cw;
    // The hex column ends two digits and half a cell after the last byte (372 in the example
    // above); with no bytes it ends just after hexStart.
    l.hexEnd = (bpr ? l.hexX[size_t(bpr - 1)] : l.hexStart) + 2 * l.cw + l.cw / 2;
    l.charStart = l.hexEnd + l.cw;
    // In Unicode mode one character stands for two bytes, so the character column has (bpr + 1) /
    // 2 cells; in the example it runs from 380 to 508 in single-byte mode.
    l.charEnd = l.charStart + (m_props.UnicodeChars ? (bpr + 1) / 2 : bpr) * l.cw;
    // The ruler is one text line plus two pixels, room for the separator line drawn under it.
    l.rulerHeight = ruler ? l.lh + 2 : 0;
    return l;
}

// Widths of whole columns up to 255 bytes are tried, keeping the widest whose character column
// plus four pixels fits the viewport; one column is kept even when nothing fits.
int THexEditor::autoBytesPerRow() const
{
    const int width = viewport()->width();
    const int step = std::max(1, m_props.BytesPerColumn);
    int best = step;
    for (int n = step; n <= 255; n += step) {
        // Probed without the ruler, which changes only the height and not any x position.
        if (layoutFor(m_font, n, false).charEnd + 4 > width) break;
        best = n;
    }
    // Unicode characters need an even count so every character pairs two bytes of one row; an odd
    // result drops one byte, but never below 2.
    if (m_props.UnicodeChars && best % 2) best = std::max(2, best - 1);
    return best;
}

void THexEditor::relayout()
{
    // A fixed BytesPerRow is clamped to 1..255 here as well, whatever the properties hold.
    m_bytesPerRow = m_props.AutoBytesPerRow ? autoBytesPerRow() : std::clamp(m_props.BytesPerRow, 1, 255);
    m_layout = layoutFor(m_font, m_bytesPerRow, m_props.ShowRuler);
    // Both scroll ranges depend on the row count and the widths just computed, so they follow the
    // new layout before the repaint.
    updateScrollBars();
    viewport()->update();
}

// There is always one row more than full rows, so the position just past the end has a row: 32
// bytes at 16 per row give 3 rows, row 2 holding only position 32. Empty data has 1 row.
int64_t THexEditor::rowCount() const { return m_data.size() / m_bytesPerRow + 1; }

int THexEditor::visibleRows() const
{
    // Only whole lines below the ruler count, at least one.
    return std::max(1, (viewport()->height() - m_layout.rulerHeight) / m_layout.lh);
}

// The vertical scroll bar's value is the index of the top row; every setValue in this class clamps
// to INT_MAX.
int64_t THexEditor::firstVisibleRow() const { return verticalScrollBar()->value(); }

int64_t THexEditor::firstDisplayedByte() const
{
    // The start of the top row, pulled back to the last byte, and 0 for empty data.
    return std::min(firstVisibleRow() * m_bytesPerRow, std::max<int64_t>(m_data.size() - 1, 0));
}

int64_t THexEditor::lastDisplayedByte() const
{
    // Example: top row 10, 20 rows shown, 16 per row gives byte 479, unless the data ends earlier;
    // for empty data the result is -1.
    const int64_t last = (firstVisibleRow() + visibleRows()) * m_bytesPerRow - 1;
    return std::min(last, m_data.size() - 1);
}

void THexEditor::updateScrollBars()
{
    // The range stops where the last row reaches the bottom of the viewport, so the view never
    // scrolls past the data.
    const int64_t maxRow = std::max<int64_t>(rowCount() - visibleRows(), 0);
    verticalScrollBar()->setRange(0, int(std::min<int64_t>(maxRow, INT_MAX)));
    verticalScrollBar()->setPageStep(visibleRows());
    verticalScrollBar()->setSingleStep(1);
    // Horizontal scrolling is in pixels, across the character column plus one cell of margin, one
    // character per step.
    horizontalScrollBar()->setRange(0, std::max(0, m_layout.charEnd + m_layout.cw - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(m_layout.cw);
}

void THexEditor::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int before = m_bytesPerRow;
    relayout();
    // Only an automatic bytes-per-row change moves bytes to other rows, so only then is the cursor
    // brought back into view and the new row width reported.
    if (before != m_bytesPerRow) {
        ensureCursorVisible();
        emit stateChanged();
    }
}

// Painting reads both positions straight from the scroll bars, so a repaint is all a scroll needs.
void THexEditor::scrollContentsBy(int, int) { viewport()->update(); }

void THexEditor::wheelEvent(QWheelEvent *event)
{
    // With wheel zoom on, the wheel changes the font size instead of scrolling.
    if (!m_props.WheelZoom || event->angleDelta().y() == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    THexProperties p = m_props;
    // Each event changes the size by one pixel, whatever the wheel delta, within 4..96 pixels.
    p.FontPixels = std::clamp(p.FontPixels + (event->angleDelta().y() > 0 ? 1 : -1), 4, 96);
    // Through setProperties so the font, the layout and the scroll ranges all follow the new size.
    setProperties(p);
    ensureCursorVisible();
    event->accept();
}

// Scrolls the least possible: a cursor above the view becomes the top row, one below it the bottom
// row. Example: 20 rows shown, top row 0, cursor row 25 sets the top row to 6.
void THexEditor::ensureCursorVisible()
{
    const int64_t row = m_cursor / m_bytesPerRow;
    const int64_t first = firstVisibleRow();
    if (row < first) verticalScrollBar()->setValue(int(std::min<int64_t>(row, INT_MAX)));
    else if (row >= first + visibleRows())
        verticalScrollBar()->setValue(int(std::min<int64_t>(row - visibleRows() + 1, INT_MAX)));
}

// --- cursor and selection ---

void THexEditor::setCursorPos(int64_t pos, bool inChars)
{
    m_anchor = -1;
    // Unlike moveCursor, this allows the position past the end even when the size is fixed;
    // selection and nibble are reset.
    m_cursor = std::clamp<int64_t>(pos, 0, m_data.size());
    m_nibble = 0;
    m_inChars = inChars;
    ensureCursorVisible();
    viewport()->update();
    emit stateChanged();
}

void THexEditor::Seek(int64_t pos)
{
    setCursorPos(pos, m_inChars);
    // After the usual minimal scroll, the cursor's row is made the top row.
    verticalScrollBar()->setValue(int(std::min<int64_t>(m_cursor / m_bytesPerRow, INT_MAX)));
}

// Both ends are inclusive byte indexes clamped into the data, so the past-the-end position is
// never part of a selection; nothing happens on empty data.
void THexEditor::setSelection(int64_t start, int64_t end)
{
    if (m_data.size() == 0) return;
    start = std::clamp<int64_t>(start, 0, m_data.size() - 1);
    end = std::clamp<int64_t>(end, 0, m_data.size() - 1);
    // The anchor may come after the cursor; moveSelectionTo uses that to leave the cursor on the
    // first byte.
    m_anchor = start;
    m_cursor = end;
    m_nibble = 0;
    ensureCursorVisible();
    viewport()->update();
    emit stateChanged();
}

void THexEditor::selectAll()
{
    if (m_data.size() > 0) setSelection(0, m_data.size() - 1);
}

void THexEditor::clearSelection()
{
    // A negative anchor means no selection, and nothing is emitted when there was none.
    if (m_anchor < 0) return;
    m_anchor = -1;
    viewport()->update();
    emit stateChanged();
}

void THexEditor::moveCursor(int64_t pos, bool select, bool inChars)
{
    // The position past the end is reachable only when the size can change.
    const int64_t maxPos = canResize() ? m_data.size() : std::max<int64_t>(m_data.size() - 1, 0);
    pos = std::clamp<int64_t>(pos, 0, maxPos);
    // Extending starts from the cursor, pulled back onto the last byte, and keeps the cursor on a
    // real byte. Example: 10 bytes, cursor at 10, Shift+Left sets anchor and cursor to 9.
    if (select && m_data.size() > 0) {
        if (m_anchor < 0) m_anchor = std::min(m_cursor, m_data.size() - 1);
        pos = std::min(pos, m_data.size() - 1);
    } else {
        m_anchor = -1;
    }
    m_cursor = pos;
    m_nibble = 0;
    m_inChars = inChars;
    ensureCursorVisible();
    viewport()->update();
    emit stateChanged();
}

// --- settings ---

void THexEditor::setProperties(const THexProperties &props)
{
    THexProperties p = props;
    p.normalize();
    // An OffsetFormat that does not parse is replaced by the current one, so the stored text
    // always matches m_offsetFormat.
    if (const auto f = TOffsetFormat::parse(p.OffsetFormat)) m_offsetFormat = *f;
    else p.OffsetFormat = m_props.OffsetFormat;
    m_props = p;
    // Drops are accepted on the widget and on its viewport, where the drag events arrive; both
    // follow OleDragDrop.
    setAcceptDrops(m_props.OleDragDrop);
    viewport()->setAcceptDrops(m_props.OleDragDrop);
    m_font = fontFor(m_props);
    m_data.setUndoLimit(m_props.MaxUndo);
    relayout();
    emit stateChanged();
}

void THexEditor::setPropertiesAsString(const QString &text)
{
    THexProperties p = m_props;
    // fromText is applied to a copy of the current properties, and the result then passes through
    // setProperties' normalizing and format check.
    p.fromText(text);
    setProperties(p);
}

void THexEditor::setInsertMode(bool on)
{
    // Insert mode needs a resizable size; the request is then refused with a status message and
    // overwrite mode is stored.
    if (on && !canResize()) {
        emit statusMessage(QStringLiteral("Insert mode is not available: the size of this data cannot change."));
        on = false;
    }
    m_props.InsertMode = on;
    viewport()->update();
    emit stateChanged();
}

void THexEditor::setReadOnlyView(bool on)
{
    m_props.ReadOnlyView = on;
    viewport()->update();
    emit stateChanged();
}

void THexEditor::setFixedFileSize(bool on)
{
    m_props.FixedFileSize = on;
    // Switching to a fixed size pulls a past-the-end cursor back onto the last byte: 10 bytes,
    // cursor 10 becomes 9.
    m_cursor = std::min(m_cursor, std::max<int64_t>(m_data.size() - (on ? 1 : 0), 0));
    emit stateChanged();
}

void THexEditor::setTranslation(int kind)
{
    // Out-of-range kinds clamp to the nearest valid translation.
    m_props.Translation = std::clamp(kind, 0, kTranslationKinds - 1);
    viewport()->update();
    emit stateChanged();
}

void THexEditor::setUnicodeChars(bool on)
{
    m_props.UnicodeChars = on;
    // Unicode mode changes the character column's width, so it needs a new layout; the byte order
    // only changes what is drawn.
    relayout();
    emit stateChanged();
}

void THexEditor::setUnicodeBigEndian(bool on)
{
    m_props.UnicodeBigEndian = on;
    viewport()->update();
    emit stateChanged();
}

void THexEditor::setBytesPerRow(int n)
{
    // 0 selects automatic width; a positive n is stored clamped; a negative n switches automatic
    // width off and keeps the stored BytesPerRow.
    m_props.AutoBytesPerRow = n == 0;
    if (n > 0) m_props.BytesPerRow = std::clamp(n, 1, 255);
    relayout();
    ensureCursorVisible();
    emit stateChanged();
}

void THexEditor::setBytesPerColumn(int n)
{
    m_props.BytesPerColumn = std::clamp(n, 1, 255);
    relayout();
    emit stateChanged();
}

void THexEditor::setBytesPerUnit(int n)
{
    m_props.BytesPerUnit = std::clamp(n, 1, 8);
    viewport()->update();
    emit stateChanged();
}

void THexEditor::setBytesPerBlock(int n)
{
    // Zero or less is stored as -1, which hexCell treats as no block gaps.
    m_props.BytesPerBlock = n <= 0 ? -1 : std::min(n, 255);
    relayout();
    emit stateChanged();
}

bool THexEditor::setOffsetFormat(const QString &format)
{
    // A format that does not parse is refused and nothing changes; a valid one changes the
    // gutter's width, hence the relayout.
    const auto f = TOffsetFormat::parse(format);
    if (!f) return false;
    m_offsetFormat = *f;
    m_props.OffsetFormat = format;
    relayout();
    emit stateChanged();
    return true;
}

QString THexEditor::offsetText(int64_t pos) const
{
    // Trimmed so no surrounding whitespace from the format reaches the caller.
    return m_offsetFormat.format(pos, m_data.size(), m_bytesPerRow, m_props.BytesPerColumn, m_props.HexLowerCase).trimmed();
}

QString THexEditor::hexByteText(uint8_t b) const
{
    static const char lower[] = "0123456789abcdef", upper[] = "0123456789ABCDEF";
    const char *d = m_props.HexLowerCase ? lower : upper;
    // High nibble first: 0xA5 gives "A5", or "a5" with HexLowerCase.
    const QChar s[2] = {QLatin1Char(d[b >> 4]), QLatin1Char(d[b & 15])};
    return QString(s, 2);
}

std::optional<QByteArray> THexEditor::hexToBytes(const QString &text) const
{
    QByteArray digits;
    for (QChar c : text) {
        // Whitespace is skipped anywhere, so "A5 0F" and "a50f" give the same bytes.
        if (c.isSpace()) continue;
        const int d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        // Any character that is not a hex digit, or lies outside ASCII even when its lower case is
        // one, rejects the whole text; empty text gives an empty array, not nullopt.
        if (d < 0 || c.unicode() > 127) return std::nullopt;
        digits += char(d);
    }
    QByteArray out;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        int hi = digits[i], lo;
        // An odd last digit becomes a low nibble: "ABC" gives AB 0C.
        if (i + 1 < digits.size()) lo = digits[i + 1];
        else {
            lo = hi;
            hi = 0;
        }
        // With SwapNibbles each pair is stored reversed: "A5" gives 0x5A and a lone "C" gives
        // 0xC0.
        if (m_props.SwapNibbles) std::swap(hi, lo);
        out += char((hi << 4) | lo);
    }
    return out;
}

QByteArray THexEditor::prepareFindData(const QString &text, bool isText) const
{
    // Hex text that does not parse gives an empty pattern.
    if (!isText) return hexToBytes(text).value_or(QByteArray());
    // Unicode mode searches for UTF-16 code units in the chosen byte order: "A" gives 41 00
    // little-endian or 00 41 big-endian.
    if (m_props.UnicodeChars) {
        QByteArray out;
        for (QChar c : text) {
            const uint16_t u = c.unicode();
            if (m_props.UnicodeBigEndian) out += char(u >> 8), out += char(u & 0xFF);
            else out += char(u & 0xFF), out += char(u >> 8);
        }
        return out;
    }
    return m_tr.encode(m_props.Translation, text);
}

int64_t THexEditor::find(const QByteArray &pattern, int64_t from, bool ignoreCase,
                         const std::function<bool(int)> &progress) const
{
    if (!ignoreCase) return m_data.find(pattern, from, -1, nullptr, progress);
    // Case is folded through the table of the current translation, so what counts as the same
    // letter follows the displayed character set.
    const auto fold = m_tr.foldTable(m_props.Translation);
    return m_data.find(pattern, from, -1, &fold, progress);
}

// --- editing ---

bool THexEditor::applyEdits(std::vector<THexEdit> edits, const QString &description, int64_t cursor)
{
    // The data applies the edits as one step under the description; on failure nothing else
    // changes.
    if (!m_data.applyEdits(std::move(edits), description)) return false;
    afterEdit(cursor);
    return true;
}

void THexEditor::afterEdit(int64_t cursor)
{
    // The cursor is clamped by the same rule as moveCursor, and the relayout follows a size change
    // in row count and offset width.
    m_cursor = std::clamp<int64_t>(cursor, 0, canResize() ? m_data.size() : std::max<int64_t>(m_data.size() - 1, 0));
    relayout();
    ensureCursorVisible();
    emit dataChanged();
    emit stateChanged();
}

bool THexEditor::typeHexDigit(int digit)
{
    if (!canEdit() || digit < 0 || digit > 15) return false;
    m_anchor = -1;
    const bool insert = InsertMode();
    // Typing past the end of data of fixed size is refused; the selection is already gone.
    if (m_cursor >= m_data.size() && !canResize()) return false;
    // Which half this digit fills: the first digit goes to the high half, unless SwapNibbles puts
    // it in the low half.
    const bool hiNibble = (m_nibble == 0) != m_props.SwapNibbles;
    // A first digit in insert mode, or past the end, makes a new byte with the other half zero:
    // typing A gives 0xA0, or 0x0A with SwapNibbles.
    if (m_nibble == 0 && (insert || m_cursor >= m_data.size())) {
        const char b = char(hiNibble ? digit << 4 : digit);
        m_data.replace(m_cursor, 0, QByteArray(1, b), QStringLiteral("Insert"), true);
    } else {
        // Otherwise the byte is changed in place: the second digit completes the byte the first
        // one made, and in overwrite mode either digit replaces its half.
        uint8_t b = m_data.at(m_cursor);
        b = hiNibble ? uint8_t((b & 0x0F) | (digit << 4)) : uint8_t((b & 0xF0) | digit);
        m_data.replace(m_cursor, 1, QByteArray(1, char(b)), insert ? QStringLiteral("Insert") : QStringLiteral("Overwrite"),
                       true);
    }
    int64_t cursor = m_cursor;
    // The first digit keeps the cursor on the byte for its second half; the second moves it on.
    if (m_nibble == 0) m_nibble = 1;
    else {
        m_nibble = 0;
        ++cursor;
    }
    const int nibble = m_nibble;
    afterEdit(cursor);
    // When afterEdit's clamp keeps the cursor from moving (the last byte of fixed-size data), the
    // cursor stays on that byte's second half, so further digits keep replacing it.
    m_nibble = m_cursor == cursor ? nibble : 1;
    return true;
}

bool THexEditor::typeChar(QChar c)
{
    if (!canEdit()) return false;
    QByteArray bytes;
    if (m_props.UnicodeChars) {
        const uint16_t u = c.unicode();
        // Unicode mode writes the character's UTF-16 unit in the chosen byte order, two bytes.
        bytes = m_props.UnicodeBigEndian ? QByteArray{char(u >> 8), char(u & 0xFF)} : QByteArray{char(u & 0xFF), char(u >> 8)};
    } else {
        const auto b = m_tr.fromChar(m_props.Translation, c);
        // A character the current translation has no byte for is not typed.
        if (!b) return false;
        bytes = QByteArray(1, char(*b));
    }
    m_anchor = -1;
    // The check comes after the selection is dropped, so a refused keystroke still clears it.
    if (m_cursor >= m_data.size() && !canResize()) return false;
    if (InsertMode()) m_data.replace(m_cursor, 0, bytes, QStringLiteral("Insert"), true);
    else m_data.overwrite(m_cursor, bytes, QStringLiteral("Overwrite"), true);
    m_nibble = 0;
    // The cursor moves past every byte written: two in Unicode mode, one otherwise.
    afterEdit(m_cursor + bytes.size());
    return true;
}

bool THexEditor::deleteSelectionOrByte(bool backspace)
{
    // With a fixed size nothing is deleted and false is returned: Backspace only moves the cursor
    // left, Delete shows a message.
    if (!canResize()) {
        if (backspace) moveCursor(m_cursor - 1, false, m_inChars);
        else emit statusMessage(QStringLiteral("Bytes cannot be deleted: the size of this data cannot change."));
        return false;
    }
    int64_t pos, count;
    if (hasSelection()) {
        pos = selLow();
        count = SelCount();
    } else if (backspace) {
        // Backspace at the start, or Delete past the end, does nothing.
        if (m_cursor == 0) return false;
        pos = m_cursor - 1;
        count = 1;
    } else {
        if (m_cursor >= m_data.size()) return false;
        pos = m_cursor;
        count = 1;
    }
    m_anchor = -1;
    m_data.replace(pos, count, {}, QStringLiteral("Delete"));
    m_nibble = 0;
    // The cursor lands where the deleted bytes began.
    afterEdit(pos);
    return true;
}

bool THexEditor::InsertNibble()
{
    if (!canResize()) {
        emit statusMessage(QStringLiteral("A nibble cannot be inserted: the size of this data cannot change."));
        return false;
    }
    // The data from the cursor on moves up by half a byte; the new half is 0.
    const bool high = m_inChars || m_nibble == 0;
    const int64_t pos = std::min(m_cursor, m_data.size());
    // The whole tail from the cursor is rewritten, so the cost grows with the bytes after it; at
    // the end the tail is empty and one zero byte is appended.
    QByteArray tail = m_data.bytes(pos, m_data.size() - pos);
    QByteArray out(tail.size() + 1, 0);
    int carry = 0;
    // Example: tail 12 34 gives 01 23 40 before the byte, or 10 23 40 between its halves; the data
    // grows by one byte.
    for (qsizetype i = 0; i < tail.size(); ++i) {
        const uint8_t b = uint8_t(tail[i]);
        if (i == 0 && !high) {
            out[i] = char(b & 0xF0);
            carry = b & 0x0F;
            continue;
        }
        out[i] = char((carry << 4) | (b >> 4));
        carry = b & 0x0F;
    }
    out[tail.size()] = char(carry << 4);
    m_data.replace(pos, tail.size(), out, QStringLiteral("Insert nibble"));
    afterEdit(pos);
    return true;
}

bool THexEditor::DeleteNibble()
{
    // This needs editing switched on but not a resizable size.
    if (!canEdit() || m_data.size() == 0) return false;
    // Half a byte leaves, the rest moves down by half a byte, and a zero half fills the end: the size
    // stays, so this works on data of a fixed size too.
    const bool high = m_inChars || m_nibble == 0;
    // A past-the-end cursor works on the last byte.
    const int64_t pos = std::min(m_cursor, m_data.size() - 1);
    const QByteArray tail = m_data.bytes(pos, m_data.size() - pos);
    std::vector<uint8_t> nibbles;
    nibbles.reserve(size_t(tail.size()) * 2);
    for (char c : tail) {
        nibbles.push_back(uint8_t(c) >> 4);
        nibbles.push_back(uint8_t(c) & 15);
    }
    // Example: tail 12 34 gives 23 40 when the high half leaves, or 13 40 when the low half
    // leaves.
    nibbles.erase(nibbles.begin() + (high ? 0 : 1));
    nibbles.push_back(0);
    QByteArray out(tail.size(), 0);
    for (qsizetype i = 0; i < out.size(); ++i) out[i] = char((nibbles[size_t(2 * i)] << 4) | nibbles[size_t(2 * i + 1)]);
    m_data.replace(pos, tail.size(), out, QStringLiteral("Delete nibble"));
    afterEdit(pos);
    return true;
}

bool THexEditor::putBytes(const QByteArray &bytes, const QString &description)
{
    if (!canEdit()) return false;
    int64_t pos = hasSelection() ? selLow() : m_cursor;
    bool changed;
    // With a resizable size, in insert mode or over a selection, the selection (or SelCount()
    // bytes at the cursor) is replaced by all the bytes, so the size may change.
    if (canResize() && (InsertMode() || hasSelection())) {
        changed = m_data.replace(pos, SelCount(), bytes, description);
    } else {
        QByteArray b = bytes;
        // Otherwise bytes overwrite from pos; with a fixed size the bytes are cut to what fits
        // before the end. Example: 10 bytes, pos 8, 5 bytes pasted writes 2, reported as "2 of 5".
        if (!canResize()) b.truncate(std::max<int64_t>(m_data.size() - pos, 0));
        if (b.size() < bytes.size())
            emit statusMessage(QStringLiteral("%1 of %2 bytes written: the size of this data cannot change.")
                                   .arg(b.size())
                                   .arg(bytes.size()));
        // At most the bytes up to the end are replaced, so overwriting near the end of resizable
        // data extends it: 10 bytes, pos 8, 5 bytes gives 13 bytes.
        changed = m_data.replace(pos, std::min<int64_t>(b.size(), m_data.size() - pos), b, description);
    }
    m_anchor = -1;
    m_nibble = 0;
    // The target is past all of bytes even when fewer were written; afterEdit clamps it, so 8 + 5
    // on 10 fixed bytes ends on byte 9.
    if (changed) afterEdit(pos + bytes.size());
    else afterEdit(pos);
    return changed;
}

bool THexEditor::convertRange(int64_t pos, int64_t count, int from, int to)
{
    if (!canEdit()) return false;
    // The conversion is worked out once for each of the 256 byte values, then the range is mapped
    // in one undoable step.
    std::array<uint8_t, 256> map{};
    for (int b = 0; b < 256; ++b) map[size_t(b)] = m_tr.convert(from, to, uint8_t(b));
    const bool changed = m_data.mapBytes(pos, count, map, QStringLiteral("Convert"));
    // The size does not change, so a repaint is enough and no relayout is done.
    if (changed) {
        viewport()->update();
        emit dataChanged();
        emit stateChanged();
    }
    return changed;
}

bool THexEditor::Undo()
{
    // The data gives the position to put the cursor on, or nothing when there is no step to undo.
    const auto pos = m_data.undo();
    if (!pos) return false;
    m_anchor = -1;
    afterEdit(*pos);
    return true;
}

bool THexEditor::Redo()
{
    const auto pos = m_data.redo();
    if (!pos) return false;
    m_anchor = -1;
    afterEdit(*pos);
    return true;
}

bool THexEditor::CanPaste() const
{
    if (!canEdit()) return false;
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    // Text from other programs counts only with ForeignClipboard.
    return mime && (mime->hasFormat(kRawMime) || (m_props.ForeignClipboard && mime->hasText()));
}

QMimeData *THexEditor::selectionMimeData() const
{
    const QByteArray bytes = m_data.bytes(selLow(), SelCount());
    // The caller takes ownership: the clipboard or the QDrag that receives it.
    auto *mime = new QMimeData;
    mime->setData(kRawMime, bytes);
    QString text;
    // Two forms: raw bytes for this editor, and text for other programs, either spaced hex pairs
    // or characters through the translation.
    if (m_props.ClipboardAsHex) {
        QStringList parts;
        parts.reserve(bytes.size());
        for (char c : bytes) parts << hexByteText(uint8_t(c));
        text = parts.join(u' ');
    } else {
        text.reserve(bytes.size());
        for (char c : bytes) {
            const QChar ch = m_tr.toChar(m_props.Translation, uint8_t(c));
            // A byte with no character becomes a blank when it is zero and the mask character
            // otherwise.
            text += ch.isNull() ? (c == 0 ? QChar(u' ') : m_props.MaskChar) : ch;
        }
    }
    mime->setText(text);
    return mime;
}

bool THexEditor::CBCopy()
{
    if (!hasSelection()) return false;
    QMimeData *mime = selectionMimeData();
    QApplication::clipboard()->setMimeData(mime);
    // Remembered so ownsClipboard can tell whether the clipboard still holds this editor's copy;
    // the clipboard owns the object.
    m_clipboardData = mime;
    emit stateChanged();
    return true;
}

bool THexEditor::ownsClipboard() const
{
    // False once the clipboard holds anything else, such as a later copy from another program.
    return m_clipboardData && QApplication::clipboard()->mimeData() == m_clipboardData.data();
}

void THexEditor::releaseClipboard()
{
    // Unless KeepClipboard is set, the clipboard is cleared only when it still holds this editor's
    // data, so text copied elsewhere since stays.
    if (!m_props.KeepClipboard && ownsClipboard()) QApplication::clipboard()->clear();
    m_clipboardData.clear();
}

bool THexEditor::CBCut()
{
    if (!CanCut()) return false;
    // Copied first, while the selection still exists, then removed as one undo step.
    CBCopy();
    const int64_t pos = selLow();
    m_data.replace(pos, SelCount(), {}, QStringLiteral("Cut"));
    m_anchor = -1;
    afterEdit(pos);
    return true;
}

std::optional<QByteArray> THexEditor::bytesFromMime(const QMimeData *mime) const
{
    if (!mime) return std::nullopt;
    // The raw format wins over any text in the same data.
    if (mime->hasFormat(kRawMime)) return mime->data(kRawMime);
    if (!m_props.ForeignClipboard || !mime->hasText()) return std::nullopt;
    const QString text = mime->text();
    const auto hex = m_props.ClipboardAsHex ? hexToBytes(text) : std::nullopt;
    // With ClipboardAsHex the text is read as hex first; text that is not valid hex is taken as
    // characters, so "41 42" gives 41 42 with that option and the encoded characters without it.
    return hex ? *hex : prepareFindData(text, true);
}

bool THexEditor::CBPaste()
{
    if (!CanPaste()) return false;
    const auto bytes = bytesFromMime(QApplication::clipboard()->mimeData());
    // Nothing to paste, or an empty result, changes nothing.
    if (!bytes || bytes->isEmpty()) return false;
    return putBytes(*bytes, QStringLiteral("Paste"));
}

// --- drag and drop ---

bool THexEditor::moveSelectionTo(int64_t pos, bool copy)
{
    if (!canEdit() || !hasSelection()) return false;
    const int64_t lo = selLow(), count = SelCount(), hi = lo + count;
    pos = std::clamp<int64_t>(pos, 0, m_data.size());
    // A copy goes in at pos as putBytes places it, inserting or overwriting.
    if (copy) return dropBytes(pos, m_data.bytes(lo, count));
    // A target inside the block or at either end of it moves nothing.
    if (pos >= lo && pos <= hi) return false; // onto itself
    // The bytes between the block and the target change places with the block: one step over the
    // span they cover, whose length stays.
    const QByteArray block = m_data.bytes(lo, count);
    int64_t spanStart, newStart;
    QByteArray span;
    // Example: ABCDEFGH, block FG, target 1: the span from 1 to 7 becomes FGBCDE, giving AFGBCDEH
    // with the block at 1.
    if (pos < lo) {
        spanStart = pos;
        span = block + m_data.bytes(pos, lo - pos);
        newStart = pos;
    } else {
        // Example: ABCDEFGH, block BC, target 6: the span from 1 to 6 becomes DEFBC, giving
        // ADEFBCGH with the block at 4 (target minus count).
        spanStart = lo;
        span = m_data.bytes(hi, pos - hi) + block;
        newStart = pos - count;
    }
    // The span is replaced by as many bytes as it held, so the size stays and this works on data
    // of fixed size too.
    m_data.replace(spanStart, span.size(), span, QStringLiteral("Move"));
    m_nibble = 0;
    afterEdit(newStart + count - 1);
    // The moved block stays selected, with the anchor on its last byte and the cursor on its
    // first.
    setSelection(newStart + count - 1, newStart);
    return true;
}

bool THexEditor::dropBytes(int64_t pos, const QByteArray &bytes)
{
    if (!canEdit() || bytes.isEmpty()) return false;
    // With a fixed size, a drop past the end is refused.
    if (!canResize() && pos >= m_data.size()) return false;
    // The selection is dropped and the cursor set to the drop point, so putBytes writes there
    // rather than over the selection.
    m_anchor = -1;
    m_cursor = std::clamp<int64_t>(pos, 0, m_data.size());
    m_nibble = 0;
    return putBytes(bytes, QStringLiteral("Drop"));
}

std::optional<int64_t> THexEditor::dropPosition(QPoint pt) const
{
    const auto hit = hitTest(pt);
    if (!hit) return std::nullopt;
    // The byte under the point, clamped into the data; nothing over the ruler.
    return hit->first;
}

bool THexEditor::acceptsDrop(const QMimeData *mime) const
{
    // The data must also convert to bytes, so text from other programs passes only with
    // ForeignClipboard.
    return m_props.OleDragDrop && canEdit() && bytesFromMime(mime).has_value();
}

void THexEditor::startDrag()
{
    m_dragPending = false;
    if (!hasSelection()) return;
    auto *drag = new QDrag(this);
    drag->setMimeData(selectionMimeData());
    // QDrag::exec runs until the drop ends; meanwhile dropEvent sets this flag when the drop lands
    // in this editor, which has then moved the bytes itself.
    m_droppedHere = false;
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // A move into another program takes the bytes out of here, where the size may change.
    if (action == Qt::MoveAction && !m_droppedHere && hasSelection() && canResize()) {
        const int64_t pos = selLow();
        m_data.replace(pos, SelCount(), {}, QStringLiteral("Move"));
        m_anchor = -1;
        afterEdit(pos);
    }
    m_droppedHere = false;
}

void THexEditor::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void THexEditor::dragMoveEvent(QDragMoveEvent *event)
{
    // The marker is cleared and the drop refused over the ruler, for data that cannot convert, and
    // past the end of data of fixed size.
    const auto pos = acceptsDrop(event->mimeData()) ? dropPosition(event->position().toPoint()) : std::nullopt;
    if (!pos || (!canResize() && *pos >= m_data.size())) {
        event->ignore();
        if (m_dropPos >= 0) {
            m_dropPos = -1;
            viewport()->update();
        }
        return;
    }
    // Ctrl copies; a drag of our own moves by default, one from elsewhere copies.
    const bool ours = event->source() == this;
    event->setDropAction((event->modifiers() & Qt::ControlModifier) || !ours ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    // Repainted only when the position changes, not on every mouse move.
    if (*pos != m_dropPos) {
        m_dropPos = *pos;
        viewport()->update();
    }
}

void THexEditor::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropPos = -1;
    viewport()->update();
    event->accept();
}

void THexEditor::dropEvent(QDropEvent *event)
{
    m_dropPos = -1;
    viewport()->update();
    const auto pos = acceptsDrop(event->mimeData()) ? dropPosition(event->position().toPoint()) : std::nullopt;
    if (!pos) {
        event->ignore();
        return;
    }
    // Only Ctrl makes a drag of our own a copy; a drop from elsewhere always inserts or overwrites
    // a copy.
    const bool copy = event->modifiers() & Qt::ControlModifier;
    bool changed;
    if (event->source() == this) {
        changed = moveSelectionTo(*pos, copy);
        // Set even when nothing changed, so startDrag never deletes the selection after a drop
        // onto this editor.
        m_droppedHere = true;
    } else {
        // acceptsDrop has already required bytesFromMime to give a value for this data.
        changed = dropBytes(*pos, *bytesFromMime(event->mimeData()));
    }
    // The action reported to the source: a copy for Ctrl or a foreign drag, so the source keeps
    // its data.
    event->setDropAction(copy || event->source() != this ? Qt::CopyAction : Qt::MoveAction);
    if (changed) event->accept();
    else event->ignore();
}

TCaretShape THexEditor::caretShape() const
{
    // CaretKind 1 to 3 fix the shape; any other value follows the mode, a bar when inserting and a
    // frame when overwriting.
    switch (m_props.CaretKind) {
    case 1: return TCaretShape::Frame;
    case 2: return TCaretShape::Bar;
    case 3: return TCaretShape::Underline;
    default: return InsertMode() ? TCaretShape::Bar : TCaretShape::Frame;
    }
}

// --- bookmarks ---

void THexEditor::setBookMarksAsString(const QString &text)
{
    // The text is parsed against the current data size.
    m_marks = bookmarksFromString(text, m_data.size());
    viewport()->update();
    emit bookmarksChanged();
}

void THexEditor::toggleBookmark(int n)
{
    // Ten slots, 0 to 9; other numbers are ignored.
    if (n < 0 || n > 9) return;
    THexBookmark &m = m_marks[size_t(n)];
    // Toggling on the position a bookmark already has clears it; elsewhere the bookmark is set or
    // moved to the cursor, remembering the column.
    if (m.set && m.position == m_cursor) m = {};
    else m = {true, m_cursor, m_inChars};
    viewport()->update();
    emit bookmarksChanged();
}

void THexEditor::gotoBookmark(int n)
{
    if (n < 0 || n > 9 || !m_marks[size_t(n)].set) return;
    // setCursorPos clamps a position beyond the current data.
    setCursorPos(m_marks[size_t(n)].position, m_marks[size_t(n)].inCharField);
}

// --- input ---

bool THexEditor::event(QEvent *event)
{
    // Tab moves between the columns instead of the focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Handled here, before the widget's focus handling would move the focus away, and passed
        // to keyPressEvent.
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            keyPressEvent(ke);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void THexEditor::keyPressEvent(QKeyEvent *e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const int64_t bpr = m_bytesPerRow;
    const int64_t page = int64_t(visibleRows()) * bpr;
    // Standard shortcuts come first, so the platform's keys for undo, copy and the rest win over
    // the handling below.
    if (e == QKeySequence::Undo) { Undo(); return; }
    if (e == QKeySequence::Redo) { Redo(); return; }
    if (e == QKeySequence::Copy) { CBCopy(); return; }
    if (e == QKeySequence::Cut) { CBCut(); return; }
    if (e == QKeySequence::Paste) { CBPaste(); return; }
    if (e == QKeySequence::SelectAll) { selectAll(); return; }
    // Ctrl+digit jumps to a bookmark, Ctrl+Shift+digit toggles it.
    if (ctrl && e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9) {
        if (shift) toggleBookmark(e->key() - Qt::Key_0);
        else gotoBookmark(e->key() - Qt::Key_0);
        return;
    }
    // With Shift the digits of the main row arrive as their shifted signs; bookmarks take those too.
    static const QString shifted = QStringLiteral(")!@#$%^&*(");
    if (ctrl && shift && e->key() < 0x80 && shifted.contains(QChar(e->key()))) {
        // The sign's index in the string is the bookmark number: '@' toggles bookmark 2.
        toggleBookmark(int(shifted.indexOf(QChar(e->key()))));
        return;
    }
    // In the character column of Unicode mode one character is two bytes, so Left and Right move
    // by two.
    const int64_t step = m_inChars && m_props.UnicodeChars ? 2 : 1;
    switch (e->key()) {
    case Qt::Key_Left: moveCursor(m_cursor - step, shift, m_inChars); return;
    case Qt::Key_Right: moveCursor(m_cursor + step, shift, m_inChars); return;
    case Qt::Key_Up: moveCursor(m_cursor - bpr, shift, m_inChars); return;
    case Qt::Key_Down: moveCursor(m_cursor + bpr, shift, m_inChars); return;
    case Qt::Key_PageUp:
        // Paging scrolls the view by a page and then moves the cursor by a page, so the cursor
        // keeps its place on screen where it can.
        verticalScrollBar()->setValue(int(std::max<int64_t>(firstVisibleRow() - visibleRows(), 0)));
        moveCursor(m_cursor - page, shift, m_inChars);
        return;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(int(std::min<int64_t>(firstVisibleRow() + visibleRows(), INT_MAX)));
        moveCursor(m_cursor + page, shift, m_inChars);
        return;
    // Example: 16 per row, cursor 37: Home goes to 32 and End to 47, which moveCursor clamps to
    // the data.
    case Qt::Key_Home: moveCursor(ctrl ? 0 : m_cursor - m_cursor % bpr, shift, m_inChars); return;
    case Qt::Key_End:
        // Ctrl+End goes past the end when the size can change, otherwise onto the last byte.
        moveCursor(ctrl ? m_data.size() : m_cursor - m_cursor % bpr + bpr - 1, shift, m_inChars);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab switches between the hex and character columns; a half-typed byte is left as it is
        // and the next digit starts a new one.
        m_inChars = !m_inChars;
        m_nibble = 0;
        viewport()->update();
        emit stateChanged();
        return;
    case Qt::Key_Insert:
        // Shift+Insert and Ctrl+Insert do not toggle the mode.
        if (!shift && !ctrl) setInsertMode(!InsertMode());
        return;
    case Qt::Key_Backspace: deleteSelectionOrByte(true); return;
    case Qt::Key_Delete: deleteSelectionOrByte(false); return;
    // Ignored after clearing, so Escape still reaches the parent, for example to close a dialog.
    case Qt::Key_Escape: clearSelection(); e->ignore(); return;
    default: break;
    }
    const QString text = e->text();
    // Ctrl combinations and keys without printable text go to the scroll area's own handling.
    if (ctrl || text.isEmpty() || !text.at(0).isPrint()) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    if (!canEdit()) {
        emit statusMessage(QStringLiteral("Editing is switched off (No Editing)."));
        return;
    }
    // Each character of the text is typed; in the hex column anything but an ASCII hex digit is
    // skipped.
    for (QChar c : text) {
        if (m_inChars) typeChar(c);
        else {
            const int d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
            if (d >= 0 && c.unicode() < 128) typeHexDigit(d);
        }
    }
}

void THexEditor::keyReleaseEvent(QKeyEvent *e)
{
    QAbstractScrollArea::keyReleaseEvent(e);
    // Sent only for a real release, not for each auto-repeat.
    if (!e->isAutoRepeat()) emit keyReleased();
}

std::optional<std::pair<int64_t, bool>> THexEditor::hitTest(QPoint pt) const
{
    const Layout &l = m_layout;
    if (pt.y() < l.rulerHeight) return std::nullopt;
    // The point is moved into content coordinates, where the layout's x positions are.
    const int x = pt.x() + horizontalScrollBar()->value();
    const int64_t row = firstVisibleRow() + (pt.y() - l.rulerHeight) / l.lh;
    int col;
    bool chars = false;
    // The character column starts half a cell early; in Unicode mode the cell's index is doubled
    // to the first byte of its character.
    if (x >= l.charStart - l.cw / 2) {
        chars = true;
        col = std::clamp((x - l.charStart) / l.cw, 0, 255);
        if (m_props.UnicodeChars) col *= 2;
    } else if (x < l.hexStart) {
        // A click in the gutter picks the row's first byte.
        col = 0;
    } else {
        col = 0;
        // The last byte whose position minus half a cell lies left of x wins: with bytes at 80 and
        // 96 and cw 8, x 91 gives the first and x 93 the second.
        for (int i = 0; i < m_bytesPerRow; ++i)
            if (x >= l.hexX[size_t(i)] - l.cw / 2) col = i;
    }
    col = std::min(col, m_bytesPerRow - 1);
    const int64_t maxPos = canResize() ? m_data.size() : std::max<int64_t>(m_data.size() - 1, 0);
    // A click below the data lands on the last position allowed, past the end only when the size
    // can change; the pair also tells which column was hit.
    return std::pair<int64_t, bool>(std::clamp<int64_t>(row * m_bytesPerRow + col, 0, maxPos), chars);
}

QRect THexEditor::byteRect(int64_t pos, bool inChars) const
{
    const int64_t row = pos / m_bytesPerRow - firstVisibleRow();
    // Off-screen rows give an empty rectangle; the row just below the last full one is kept, since
    // paintEvent draws it partly.
    if (pos < 0 || row < 0 || row > visibleRows()) return {};
    const int col = int(pos % m_bytesPerRow);
    const int y = m_layout.rulerHeight + int(row) * m_layout.lh;
    const int x = inChars ? m_layout.charStart + (m_props.UnicodeChars ? col / 2 : col) * m_layout.cw
                          : m_layout.hexX[size_t(col)];
    // A byte is two cells wide in the hex column and one in the character column.
    return QRect(x - horizontalScrollBar()->value(), y, inChars ? m_layout.cw : 2 * m_layout.cw, m_layout.lh);
}

void THexEditor::mousePressEvent(QMouseEvent *e)
{
    // Any button takes the focus; only the left one goes on.
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) return;
    const auto hit = hitTest(e->position().toPoint());
    if (!hit) return;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // A press on the selection may become a drag of it (decided when the mouse moves).
    if (m_props.OleDragDrop && !shift && hasSelection() && hit->first >= selLow() && hit->first <= selHigh()) {
        m_dragPending = true;
        m_dragStart = e->position().toPoint();
        return;
    }
    // Shift extends the selection; the column follows the click.
    moveCursor(hit->first, shift, hit->second);
    m_dragging = true;
}

void THexEditor::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragPending) {
        // A drag starts only after the pointer has moved the platform's drag distance with the
        // button held.
        if ((e->buttons() & Qt::LeftButton) &&
            (e->position().toPoint() - m_dragStart).manhattanLength() >= QApplication::startDragDistance())
            startDrag();
        return;
    }
    if (!m_dragging || !(e->buttons() & Qt::LeftButton)) return;
    QPoint pt = e->position().toPoint();
    // Dragging above or below the rows scrolls one row per move event and keeps extending from the
    // nearest visible row.
    if (pt.y() < m_layout.rulerHeight) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
        pt.setY(m_layout.rulerHeight);
    } else if (pt.y() >= viewport()->height()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
        pt.setY(viewport()->height() - 1);
    }
    const auto hit = hitTest(pt);
    if (hit && hit->first != m_cursor) moveCursor(hit->first, true, m_inChars);
}

void THexEditor::mouseReleaseEvent(QMouseEvent *e)
{
    m_dragging = false;
    if (!m_dragPending) return;
    // A click on the selection that did not become a drag places the cursor there.
    m_dragPending = false;
    // A click on the selection that never became a drag places the cursor where it was pressed.
    if (const auto hit = hitTest(e->position().toPoint())) moveCursor(hit->first, false, hit->second);
}

void THexEditor::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    // The cursor frame and, optionally, the selection colour depend on focus, so both focus
    // changes repaint.
    viewport()->update();
}

void THexEditor::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

// --- drawing ---

QChar THexEditor::charAt(int64_t pos) const
{
    if (m_props.UnicodeChars) {
        // Two bytes form the UTF-16 unit in the chosen order: 41 00 little-endian is U+0041.
        const uint8_t a = m_data.at(pos), b = m_data.at(pos + 1);
        const char16_t u = m_props.UnicodeBigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
        const QChar c(u);
        // Non-printable characters and lone surrogate halves show as the mask character.
        return c.isPrint() && !c.isSurrogate() ? c : m_props.MaskChar;
    }
    const QChar c = m_tr.toChar(m_props.Translation, m_data.at(pos));
    return c.isNull() ? m_props.MaskChar : c;
}

// Text in a fixed-pitch font drawn as glyph runs: each character at x + i x advance, without the text
// layout's shaping pass (the listing redraws a few thousand characters per page). A character the font
// has no glyph for is drawn by the painter, which finds a fallback font.
class TMonoText
{
public:
    void draw(QPainter &p, const QFont &font, qreal x, qreal baseline, const QString &text, qreal advance)
    {
        // The raw font is rebuilt when the font changes, and the glyph cache is cleared since
        // glyph indexes belong to one font.
        if (font != m_font || !m_raw.isValid()) {
            m_font = font;
            m_raw = QRawFont::fromFont(font);
            m_glyphs.clear();
        }
        // Without a raw font the whole string goes through the painter's ordinary text drawing.
        if (!m_raw.isValid()) {
            p.drawText(QPointF(x, baseline), text);
            return;
        }
        m_indexes.clear();
        m_positions.clear();
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // The listing's strings are padded with blanks where bytes are absent or drawn apart,
            // so blanks are skipped and cost nothing.
            if (c == u' ') continue;
            const quint32 glyph = glyphFor(c);
            // A character's index in the string is its cell, so its x is the start plus the index
            // times the advance.
            const QPointF at(x + i * advance, baseline);
            // Glyph 0 means the raw font has none, and the painter draws that one character with a
            // fallback font.
            if (glyph == 0) {
                p.drawText(at, QString(c));
                continue;
            }
            m_indexes.append(glyph);
            m_positions.append(at);
        }
        if (m_indexes.isEmpty()) return;
        QGlyphRun run;
        run.setRawFont(m_raw);
        run.setGlyphIndexes(m_indexes);
        run.setPositions(m_positions);
        // The positions are absolute, so the run is drawn at the origin; the painter's translation
        // still applies.
        p.drawGlyphRun(QPointF(0, 0), run);
    }

private:
    quint32 glyphFor(QChar c)
    {
        // Misses are cached too, as glyph 0, so each character is looked up once per font.
        const auto it = m_glyphs.constFind(c.unicode());
        if (it != m_glyphs.constEnd()) return *it;
        const QList<quint32> found = m_raw.glyphIndexesForString(QString(c));
        const quint32 glyph = found.isEmpty() ? 0 : found.constFirst();
        m_glyphs.insert(c.unicode(), glyph);
        return glyph;
    }

    QFont m_font;
    QRawFont m_raw;
    QHash<char16_t, quint32> m_glyphs;
    // Kept between calls so each line reuses their storage.
    QList<quint32> m_indexes;
    QList<QPointF> m_positions;
};

void THexEditor::drawListing(QPainter &p, int64_t firstRow, int rows, const QFont &font, int y, bool colors,
                             bool background, bool printing, bool boldSelection, bool ruler, int64_t firstByte, int64_t endByte) const
{
    // The cached layout is reused when font and ruler match the screen's; a print font gets its
    // own.
    const Layout l = font == m_font && ruler == m_props.ShowRuler ? m_layout : layoutFor(font, m_bytesPerRow, ruler);
    const int bpr = m_bytesPerRow;
    const int64_t size = m_data.size();
    // A negative or too large end means the end of the data.
    if (endByte < 0 || endByte > size) endByte = size;
    const QColor black(Qt::black), white(Qt::white);
    // Without colours the listing is black on white, as for printing.
    const QColor back = colors && background ? rgb(m_props.Background) : white;
    const QColor fontColor = colors ? rgb(m_props.FontColor) : black;
    const bool focused = hasFocus();
    const bool screen = !printing;
    const int width = l.charEnd + l.cw;
    QFont bold = font;
    bold.setBold(true);
    p.setFont(font);
    p.fillRect(QRect(0, y, width, l.rulerHeight + rows * l.lh), back);
    if (colors && background)
        p.fillRect(QRect(0, y, l.gutter, l.rulerHeight + rows * l.lh), rgb(m_props.OffsetBack));
    if (screen && colors) {
        // The column the cursor works in gets its own background on screen.
        const QRect active = m_inChars ? QRect(l.charStart - 2, y, l.charEnd - l.charStart + 4, l.rulerHeight + rows * l.lh)
                                       : QRect(l.hexStart - 2, y, l.hexEnd - l.hexStart, l.rulerHeight + rows * l.lh);
        p.fillRect(active, rgb(m_props.ActiveFieldBack));
    }
    int top = y;
    if (ruler) {
        p.setPen(colors ? rgb(m_props.OffsetText) : black);
        for (int i = 0; i < bpr; ++i) {
            // Column numbers in the offset's base, at the start of each column: base 16 with
            // columns of 4 gives 0, 4, 8, C.
            const QString t = QString::number(i % m_offsetFormat.base, m_offsetFormat.base);
            if (i % std::max(1, m_props.BytesPerColumn) == 0)
                p.drawText(l.hexX[size_t(i)] + l.cw / 2, top + l.ascent, m_props.HexLowerCase ? t : t.toUpper());
        }
        top += l.rulerHeight;
        p.drawLine(0, top - 1, width, top - 1);
    }
    // Without a selection the bounds are -1 and -2, so no position falls between them.
    const int64_t selLo = hasSelection() ? selLow() : -1, selHi = hasSelection() ? selHigh() : -2;
    // On screen the selection greys when the editor lacks focus and GreySelectionWithoutFocus is
    // set; printing gives it no background.
    const QColor selBack = screen ? (focused || !m_props.GreySelectionWithoutFocus ? palette().color(QPalette::Highlight)
                                                                                   : QColor(Qt::lightGray))
                                  : white;
    const QColor selText = screen ? palette().color(QPalette::HighlightedText) : black;
    const int64_t curRow = m_cursor / bpr;
    // The screen's lines go through the glyph-run drawer; printing keeps the painter's own text layout.
    if (!printing && !m_mono) m_mono = std::make_unique<TMonoText>();
    auto drawRowText = [&](int x, int baseline, const QString &text) {
        if (printing)
            p.drawText(x, baseline, text);
        else
            m_mono->draw(p, font, x, baseline, text, l.cw);
    };
    for (int r = 0; r < rows; ++r) {
        const int64_t row = firstRow + r;
        const int64_t rowStart = row * bpr;
        // Drawing stops at the end byte, except that a row starting at the data's end is still
        // drawn: the empty past-the-end row where the cursor can stand.
        if (rowStart > endByte || (rowStart == endByte && rowStart != size)) break;
        // Rows beyond the data stop the loop, except row 0 of empty data and the row starting at
        // the end: 32 bytes at 16 per row draw row 2 empty and stop at row 3.
        if (rowStart >= size && row != 0 && rowStart != size) break;
        const int ry = top + r * l.lh;
        const int base = ry + l.ascent;
        // offset gutter
        const QString off = m_offsetFormat.format(rowStart, size, bpr, m_props.BytesPerColumn, m_props.HexLowerCase);
        if (screen && row == curRow && colors) {
            p.fillRect(QRect(0, ry, l.gutter - 2, l.lh), rgb(m_props.CurrentOffsetBack));
            p.setPen(rgb(m_props.CurrentOffsetText));
        } else {
            p.setPen(colors ? rgb(m_props.OffsetText) : black);
        }
        drawRowText(l.cw / 2, base, off);
        // Plain bytes go into three strings (even columns, odd columns, characters) drawn at once;
        // selected and changed bytes are drawn one by one over their backgrounds.
        const int bpc = std::max(1, m_props.BytesPerColumn);
        // Enough cells for the last byte's two digits; in the earlier example, cell 34 gives 36.
        const int cells = bpr > 0 ? hexCell(bpr - 1, bpc, m_props.BytesPerBlock) + 2 : 0;
        // Alternate columns have their own colours, so each string holds only its columns' digits;
        // both are drawn from hexStart, where cell positions match hexX.
        QString even(cells, u' '), odd(cells, u' '), chars(m_props.UnicodeChars ? (bpr + 1) / 2 : bpr, u' ');
        const bool anyChanged = screen && m_data.hasChanges();
        for (int i = 0; i < bpr; ++i) {
            const int64_t pos = rowStart + i;
            // Bytes before the first byte are left blank, and the end byte ends the row.
            if (pos >= endByte || pos < firstByte) {
                if (pos >= endByte) break;
                continue;
            }
            const uint8_t b = m_data.at(pos);
            const bool sel = pos >= selLo && pos <= selHi;
            const bool changed = anyChanged && m_data.isChanged(pos);
            const bool useBold = boldSelection && sel;
            const int charIndex = m_props.UnicodeChars ? i / 2 : i;
            const bool drawsChar = !m_props.UnicodeChars || i % 2 == 0;
            // On screen, plain means neither selected nor changed; in print, selected bytes are
            // plain unless bold selection is asked for.
            if (!(sel && screen) && !changed && !useBold) {
                QString &line = (i / bpc) % 2 ? odd : even;
                const int cell = hexCell(i, bpc, m_props.BytesPerBlock);
                const QString digits = hexByteText(b);
                line[cell] = digits[0];
                line[cell + 1] = digits[1];
                // In Unicode mode only the even byte of each pair writes a character.
                if (drawsChar) chars[charIndex] = charAt(pos);
                continue;
            }
            const int hx = l.hexX[size_t(i)];
            const int cx = l.charStart + charIndex * l.cw;
            QColor text = colors ? ((i / bpc) % 2 ? rgb(m_props.OddColumn) : rgb(m_props.EvenColumn)) : black;
            // Selection wins over the changed-byte colours when a byte is both.
            if (sel && screen) {
                p.fillRect(QRect(hx, ry, 2 * l.cw, l.lh), selBack);
                if (drawsChar) p.fillRect(QRect(cx, ry, l.cw, l.lh), selBack);
                text = selText;
            } else if (changed) {
                p.fillRect(QRect(hx, ry, 2 * l.cw, l.lh), rgb(m_props.ChangedBack));
                if (drawsChar) p.fillRect(QRect(cx, ry, l.cw, l.lh), rgb(m_props.ChangedBack));
                text = rgb(m_props.ChangedText);
            }
            if (useBold) p.setFont(bold);
            p.setPen(text);
            p.drawText(hx, base, hexByteText(b));
            if (drawsChar) {
                p.setPen(sel && screen ? selText : (changed ? rgb(m_props.ChangedText) : fontColor));
                p.drawText(cx, base, QString(charAt(pos)));
            }
            if (useBold) p.setFont(font);
        }
        p.setPen(colors ? rgb(m_props.EvenColumn) : black);
        drawRowText(l.hexStart, base, even);
        p.setPen(colors ? rgb(m_props.OddColumn) : black);
        drawRowText(l.hexStart, base, odd);
        p.setPen(fontColor);
        drawRowText(l.charStart, base, chars);
        if (screen && m_props.ShowGrid && colors) {
            p.setPen(rgb(m_props.GridColor));
            p.drawLine(l.hexStart, ry + l.lh - 1, l.hexEnd, ry + l.lh - 1);
        }
        // bookmarks in the gutter
        if (screen)
            for (int n = 0; n < 10; ++n) {
                const THexBookmark &m = m_marks[size_t(n)];
                // Every bookmark in this row is drawn in the same gutter cell, so several overlap.
                if (m.set && m.position / bpr == row) {
                    p.setPen(Qt::red);
                    p.drawText(l.gutter - l.cw, base, QString::number(n));
                }
            }
        // cursor
        if (screen && row == curRow) {
            const int col = int(m_cursor % bpr);
            const QColor frame = focused ? rgb(m_props.CursorFrame) : rgb(m_props.CursorFrameNoFocus);
            p.setPen(QPen(frame, 1));
            p.setBrush(Qt::NoBrush);
            // On the second half of a byte the hex caret moves one cell right, onto the low digit.
            const int hx = l.hexX[size_t(col)] + (m_nibble && !m_inChars ? l.cw : 0);
            // In the hex column the caret covers one digit; from the character column the hex
            // frame covers the whole byte.
            const int hw = (m_inChars ? 2 : 1) * l.cw;
            const int cx = l.charStart + (m_props.UnicodeChars ? (col / 2) * l.cw : col * l.cw);
            // The column the cursor stands in shows the caret's shape; the other one a frame.
            auto caret = [&](const QRect &cell) {
                switch (caretShape()) {
                case TCaretShape::Bar: p.fillRect(QRect(cell.left(), ry, 2, l.lh), frame); break;
                case TCaretShape::Underline: p.fillRect(QRect(cell.left(), ry + l.lh - 2, cell.width(), 2), frame); break;
                case TCaretShape::Frame: p.drawRect(cell.adjusted(0, 0, -1, -1)); break;
                }
            };
            // The active column shows the caret's shape; the other gets a frame around the same
            // byte.
            if (m_inChars) {
                caret(QRect(cx, ry, l.cw, l.lh));
                p.drawRect(QRect(l.hexX[size_t(col)], ry, hw - 1, l.lh - 1));
            } else {
                caret(QRect(hx, ry, hw, l.lh));
                p.drawRect(QRect(cx, ry, l.cw - 1, l.lh - 1));
            }
        }
        // where a drag over the editor would drop its bytes
        if (screen && m_dropPos >= 0 && m_dropPos / bpr == row) {
            const int col = int(m_dropPos % bpr);
            const int cx = l.charStart + (m_props.UnicodeChars ? (col / 2) * l.cw : col * l.cw);
            const QColor marker = rgb(m_props.CursorFrame);
            p.fillRect(QRect(l.hexX[size_t(col)] - 1, ry, 2, l.lh), marker);
            p.fillRect(QRect(cx - 1, ry, 2, l.lh), marker);
        }
    }
    // Two lines, light then dark, give the gutter's edge a raised look.
    if (screen && m_props.Gutter3D) {
        const int bottom = top + rows * l.lh;
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(l.gutter - 3, y, l.gutter - 3, bottom);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(l.gutter - 2, y, l.gutter - 2, bottom);
    }
    if (screen && m_props.ShowGrid) {
        p.setPen(colors ? rgb(m_props.GridColor) : black);
        p.drawLine(l.hexEnd, y, l.hexEnd, top + rows * l.lh);
        p.drawLine(l.gutter - 1, y, l.gutter - 1, top + rows * l.lh);
    }
}

void THexEditor::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    // The whole viewport is filled first, as the opaque-paint attribute requires, including the
    // area right of and below the listing.
    p.fillRect(viewport()->rect(), rgb(m_props.Background));
    // The listing is drawn in content coordinates, shifted left by the horizontal scroll.
    p.translate(-horizontalScrollBar()->value(), 0);
    // One row more than fit whole, so a partly shown row at the bottom is drawn too.
    drawListing(p, firstVisibleRow(), visibleRows() + 1, m_font, 0, true, true, false, false, m_props.ShowRuler);
}

} // namespace ktm
