/*
 * Connects the text tables to the document's ROM map, read and written through TMapState.
 * GetString decodes entries from the map's cursor and records a mark of where it began.
 * PasteString encodes text and writes it from writeCursor, which is that mark while the map's
 * position and cursor-move count are unchanged. Typing writes one entry at a time through
 * writeCursorCode, each with its own undo buffer. Scripts move bytes between text files and the
 * document range TextStart..TextEnd, and every file read or write calls m_codePage again.
 */
#include "text_tables.h"

#include "core/error.h"
#include "core/map_format.h"
#include "core/palette.h"
#include "core/tile_map.h"
#include "document.h"
#include "map_state.h"
#include "sheet_state.h"
#include "text/text_file.h"

#include <QFileInfo>
#include <algorithm>

namespace ktm
{

TTextTables::TTextTables(TDocument &document, TMapState &maps, TSheetState &sheet, TPaletteState &palette,
                         std::function<QString()> codePage, QObject *parent)
    : QObject(parent), m_document(document), m_maps(maps), m_sheet(sheet), m_palette(palette),
      m_codePage(std::move(codePage))
{
    // A place in another file (or in none) is no place to write the field's text back to.
    connect(&document, &TDocument::fileOpened, this, [this] { m_stringMark.reset(); });
    connect(&document, &TDocument::fileClosed, this, [this] { m_stringMark.reset(); });
}

// --- the character table ---

int32_t TTextTables::LoadCharTable(const QString &path)
{
    bool utf8 = false;
    const QString text = readTableFile(path, m_codePage(), &utf8);
    // The table is read into a separate object and moved in only after it loaded something, so a
    // throw leaves the table, its file name and both flags unchanged.
    TCharTable read;
    read.setSpecialCodes(m_charTable.NewLineCode(), m_charTable.EndCode()); // kept by tables in the old form
    const int32_t position = read.load(text);
    // A file whose lines all fail to parse is refused, rather than leaving an empty table in
    // force.
    if (read.loadedNothing())
        throw KtmError(QStringLiteral("В файле «%1» нет ни одной строки таблицы.").arg(path));
    m_charTable = std::move(read);
    m_charTableFileName = path;
    m_charTableLoaded = true;
    m_tableUtf8 = utf8;
    emit charTableLoaded(position);
    return position;
}

int32_t TTextTables::ReloadCharTable()
{
    if (!QFileInfo::exists(m_charTableFileName)) {
        // The file written holds the entries; the special codes of the table in memory stay.
        const int newLine = m_charTable.NewLineCode(), end = m_charTable.EndCode();
        QString all;
        // Every line ends in CRLF, the last one included.
        for (const QString &line : m_charTable.fileLines()) all += line + QLatin1String("\r\n");
        QByteArray bytes;
        qsizetype bad = 0;
        // On failure `bad` is the index of the first character the code page cannot hold, and the
        // message shows that one character.
        if (!encodeTextChecked(all, m_codePage(), m_tableUtf8, bytes, &bad))
            throw KtmError(QStringLiteral("Символ «%1» таблицы нельзя записать в кодовой странице %2.")
                               .arg(all.mid(bad, 1), m_codePage()));
        writeBytesFile(m_charTableFileName, bytes);
        // The reload sets the file name and flags again and emits charTableLoaded, as an ordinary
        // load does.
        const int32_t position = LoadCharTable(m_charTableFileName);
        m_charTable.setSpecialCodes(newLine, end);
        return position;
    }
    return LoadCharTable(m_charTableFileName);
}

void TTextTables::InitDataEdit()
{
    // PasteString, typeCharacter and typeLineCode all refuse to work until this has run, because
    // each of them checks prepared().
    m_charTable.prepare();
    emit charTablePrepared();
}

void TTextTables::writeTemplate(const QString &path, int64_t position) const
{
    QString all;
    // The template is written in the code page alone; the UTF-8 flag of the loaded table is not
    // consulted.
    for (const QString &line : TCharTable::templateLines(position)) all += line + QLatin1String("\r\n");
    writeBytesFile(path, encodeText(all, m_codePage()));
}

// --- the string codec ---

void TTextTables::setMaxStringLength(int value)
{
    // For example, 0 becomes 1 and 2000 becomes 960.
    m_maxStringLength = std::clamp(value, 1, 960);
}

QString TTextTables::GetString()
{
    TMap &map = m_maps.RomMap();
    QString text;
    // An empty map returns an empty string and leaves the previous mark in place.
    if (map.count() == 0) return text;
    // Taken before reading, because each ReadIndex moves the cursor on.
    const int from = map.CDPos();
    if (m_charTable.readsSequences() && map.bytesPerEntry() == 1) {
        // A table of byte sequences reads the entries by longest match, as extraction does.
        std::vector<uint8_t> bytes;
        // All MaxStringLength bytes are read first, so a match may span several entries.
        for (int i = 0; i < m_maxStringLength; ++i) bytes.push_back(uint8_t(map.ReadIndex()));
        for (size_t p = 0; p < bytes.size();) {
            // `length` starts at 1, and p advances by whatever value matchBytesAt leaves there.
            // With 4 bytes and a two-byte sequence matching at the start, the loop yields 3 pieces
            // of text.
            int length = 1;
            const int code = m_charTable.matchBytesAt(bytes.data() + p, qsizetype(bytes.size() - p), &length);
            text += m_charTable.shownText(code, bytes.data() + p, length);
            p += size_t(length);
        }
    } else {
        for (int i = 0; i < m_maxStringLength; ++i) text += m_charTable.entry(map.ReadIndex());
    }
    // The mark is taken after the reads, so the cursor moves they made are already counted and do
    // not void it.
    markStringAt(from);
    return text;
}

void TTextTables::markStringAt(int cursor)
{
    const TMap &map = m_maps.RomMap();
    m_stringMark = StringMark{cursor, map.Position(), map.cursorMoves()};
}

int TTextTables::writeCursor() const
{
    const TMap &map = m_maps.RomMap();
    if (map.count() == 0) return -1;
    // The cursor bound guards a map that has shrunk since the read; any placing of the cursor or
    // move of the map falls back to the live cursor.
    if (m_stringMark && m_stringMark->mapPosition == map.Position() &&
        m_stringMark->cursorMoves == map.cursorMoves() && m_stringMark->cursor < map.count())
        return m_stringMark->cursor;
    return map.CDPos();
}

int64_t TTextTables::writeAddress() const
{
    const int at = writeCursor();
    return at < 0 ? -1 : m_maps.RomMap().Blocks()[size_t(at)].Address();
}

int TTextTables::GetLength(const QString &text) const
{
    int count = 0;
    for (qsizetype pos = 0; pos < text.size();) {
        int length = 0;
        // A character that no entry matches counts nothing and is skipped on its own. For "AxB"
        // with only A and B in the table, the result is 2.
        if (m_charTable.MatchEntryAt(text, pos, &length) < 0) {
            ++pos;
            continue;
        }
        ++count;
        pos += length;
    }
    return count;
}

int TTextTables::shownLength(const QString &text) const
{
    // Counts UTF-16 units.
    return m_perCharacter ? int(text.size()) : GetLength(text);
}

int TTextTables::PasteString(const QString &text)
{
    TMap &map = m_maps.RomMap();
    if (!m_charTable.prepared() || map.count() == 0) return 0;
    QList<int> codes;
    if (m_perCharacter) {
        // The cut counts characters, not codes, and codesOf may add more than one code per
        // character.
        const qsizetype n = std::min<qsizetype>(text.size(), m_maxStringLength);
        for (qsizetype i = 0; i < n; ++i) codes += m_charTable.codesOf(text[i]);
    } else {
        // Longest match, which stops once MaxStringLength codes are collected.
        for (qsizetype pos = 0; pos < text.size() && codes.size() < m_maxStringLength;) {
            int length = 0;
            const int code = m_charTable.MatchEntryAt(text, pos, &length);
            if (code < 0) {
                ++pos;
                continue;
            }
            codes.append(code);
            pos += length;
        }
    }
    // When any code exceeds one byte, every code is expanded through appendCode and the bytes are
    // cut to MaxStringLength, so a two-byte code takes two entries.
    if (map.bytesPerEntry() == 1 && std::any_of(codes.cbegin(), codes.cend(), [](int c) { return c > 0xFF; })) {
        // A map of bytes takes a code of several bytes as that many entries.
        QByteArray bytes;
        for (int code : codes) m_charTable.appendCode(bytes, code);
        codes.clear();
        for (qsizetype i = 0; i < bytes.size() && i < m_maxStringLength; ++i) codes.append(uint8_t(bytes[i]));
    }
    if (codes.isEmpty()) return 0;
    // One undo step for the entries the cursor passes over.
    const int start = writeCursor();
    map.setCDPos(start);
    int64_t low = INT64_MAX, high = -1;
    // The cursor is walked over as many entries as will be written, because in vertical maps the
    // addresses need not rise in step. Entries at 0x100, 0x102 and 0x104 with 2 bytes each give an
    // undo range of 0x100 with length 6.
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const int64_t a = map.Blocks()[size_t(map.CDPos())].Address();
        low = std::min(low, a);
        high = std::max(high, a);
        map.ChangeCDPos();
    }
    // The cursor is put back, so the writes start where the walk did.
    map.setCDPos(start);
    map.BitReader().CreateUndoBuffer(low, high - low + map.bytesPerEntry());
    // The cursor moves on past what was written (which ends the read's mark), so a second string
    // written follows the first.
    for (int code : codes) map.WriteIndex(uint16_t(code), true);
    // The document is marked changed even when the map is not the one being viewed.
    m_document.markChanged();
    emit mapWritten();
    return int(codes.size());
}

// --- typing into a map ---

void TTextTables::writeCursorCode(TMap &map, int code)
{
    TBlock *entry = map.GetBlockByIndex(map.CDPos());
    if (!entry) return;
    // One undo step per typed entry.
    map.BitReader().CreateUndoBuffer(entry->Address(), map.bytesPerEntry());
    entry->setIndex(uint16_t(code));
    if (const int palettes = mapFormatPaletteCount(map.MapFormat()); palettes > 0)
        entry->setPal(uint8_t(m_palette.BigPalSet() & (palettes - 1)));
    map.WriteValue(entry->Value(), false);
    // Writes into any map other than the ROM map leave the document's changed flag alone.
    if (&map == &m_maps.RomMap()) m_document.markChanged();
}

bool TTextTables::typeCharacter(TMap &map, QChar c)
{
    if (!m_charTable.prepared() || map.count() == 0 || !m_charTable.inCharSet(c.unicode())) return false;
    // The index distance to the next cell: the height in vertical maps, otherwise 1.
    const int step = map.IsVertical() ? map.Height() : 1;
    // This path neither sets the sheet bank nor emits mapWritten.
    if (c.unicode() == 8) {
        const int space = m_charTable.lowestCodeOf(u" ");
        if (map.CDPos() == 0 || !m_charTable.inCharSet(u' ') || space < 0) return false;
        // One cell back (in column-major maps only from the second column on), a space there; the
        // cursor stays on it.
        if (map.CDPos() >= step) map.setCDPos(map.CDPos() - step);
        writeCursorCode(map, space);
        m_maps.DataMapDraw();
        return true;
    }
    if (c.unicode() == 13) return false; // Enter is a key of its own (typeLineCode)
    // -1 when no entry gives this character.
    const int code = m_charTable.lowestCodeOf(QStringView(&c, 1));
    if (code < 0) return false;
    writeCursorCode(map, code);
    // At the last cell the cursor stays, so further typing overwrites that cell. With 32 entries,
    // step 1 and the cursor at 31, it stays at 31.
    if (map.CDPos() + step < map.count()) map.setCDPos(map.CDPos() + step);
    m_sheet.setBank(map.Index());
    m_maps.DataMapDraw();
    emit mapWritten();
    return true;
}

bool TTextTables::typeLineCode(TMap &map, bool end)
{
    if (!m_charTable.prepared() || map.count() == 0) return false;
    const int code = end ? m_charTable.EndCode() : m_charTable.NewLineCode();
    // A code that has no text in the table cannot be typed.
    if (code < 0 || m_charTable.entry(code).isEmpty()) return false;
    writeCursorCode(map, code);
    if (map.IsVertical()) {
        // The result always lies within the first column. With a height of 8, cursor 7 goes to 0
        // and cursor 13 goes to 6.
        map.setCDPos((map.CDPos() + 1) % map.Height());
    } else {
        const int w = map.Width();
        const int rowStart = w * (map.CDPos() / w);
        // The cursor goes to the start of the next row, or back to the start of its own row on the
        // last one. With width 16 and 64 entries, 37 goes to 48 and 50 goes to 48.
        map.setCDPos(rowStart + w < map.count() ? rowStart + w : rowStart);
    }
    m_maps.DataMapDraw();
    emit mapWritten();
    return true;
}

// --- the tile table ---

int32_t TTextTables::OpenTileTable(const QString &path)
{
    // Reading may throw before anything changes; after that, the lenient parse replaces the table.
    const QString text = readTextFile(path, m_codePage());
    int32_t position = 0;
    m_tileTable = TTileTable::parseLenient(text, position);
    m_tileTableFileName = path;
    m_tileTableLoaded = true;
    emit tileTableChanged();
    return position;
}

TTextTables::Reload TTextTables::ReloadTileTable(int32_t &position)
{
    if (!QFileInfo::exists(m_tileTableFileName)) {
        // A missing file is recreated from memory; nothing is parsed, `position` is untouched and
        // no signal is sent.
        writeBytesFile(m_tileTableFileName, encodeText(m_tileTable.fileText(), m_codePage()));
        return Reload::Written;
    }
    const QString text = readTextFile(m_tileTableFileName, m_codePage());
    // On a format error the loaded flag keeps its earlier value.
    if (!TTileTable::parseStrict(text, m_tileTable, position)) return Reload::FormatError;
    m_tileTableLoaded = true;
    emit tileTableChanged();
    return Reload::Loaded;
}

void TTextTables::CloseTileTable()
{
    // The table and its file name stay, so a reload can bring it back into force.
    m_tileTableLoaded = false;
    emit tileTableChanged();
}

int TTextTables::bankFor(int value) const
{
    // Without a loaded document, values pass through unchanged even while a table is loaded.
    return m_tileTableLoaded && m_document.FileLoaded() ? m_tileTable.tileFor(value) : value;
}

// --- scripts ---

bool TTextTables::extractText(const QString &path, int64_t &count)
{
    if (TextEnd < TextStart) {
        // The file is written empty; `count` and TextEnd keep their values.
        writeBytesFile(path, {});
        return false;
    }
    const int64_t fileSize = m_document.RomFileSize();
    // TextEnd itself is cut to the last byte of the file. With a file of 0x1000 bytes and an end
    // of 0x2000, the end becomes 0xFFF.
    const int64_t end = std::min(TextEnd, fileSize - 1);
    TextEnd = end;
    // Counted from the uncut TextStart, so a start beyond the file gives zero or less.
    count = end - TextStart + 1;
    // Bytes before the file's start are not read. The script is written as it is decoded.
    const int64_t start = std::max<int64_t>(TextStart, 0);
    const uint8_t *bytes = m_document.RomBuffer().constBytes();
    writeScriptFile(path, m_charTable, m_codePage(), m_tableUtf8, [&](TScriptExtractor &extractor) {
        QString error;
        // Nothing is added when the cut range is empty; an extractor error is thrown out through
        // writeScriptFile.
        if (start <= end && !extractor.add(bytes + start, end - start + 1, &error)) throw KtmError(error);
    });
    return true;
}

TTextTables::InsertResult TTextTables::insertText(const QString &path, bool upToEnd)
{
    const QString text = readTextFile(path, m_codePage());
    const TEncodedScript encoded = encodeScript(text, m_charTable);
    const TInsertPlan plan =
        planInsertion(encoded, TextStart, upToEnd ? -1 : TextEnd, m_document.RomFileSize());
    InsertResult result{plan.fits, plan.message};
    // A text that does not fit, or that encodes to nothing, leaves the document untouched but
    // still returns the plan's message.
    if (!plan.fits || plan.count == 0) return result;
    TBitStream &buffer = m_document.RomBuffer();
    // One undo step covering exactly the bytes copied.
    buffer.CreateUndoBuffer(TextStart, plan.count);
    uint8_t *bytes = buffer.bytesForWrite(TextStart, plan.count);
    std::copy_n(reinterpret_cast<const uint8_t *>(encoded.bytes.constData()), plan.count, bytes);
    buffer.setCanUpdatePixel(true);
    m_document.markChanged();
    emit mapWritten();
    return result;
}

} // namespace ktm
