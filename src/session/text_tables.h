// Game text: the character table with its file, the string codec of the main window (a string read
// from or written to the tile map at its cursor), typing text into a map, the tile table, and scripts
// extracted from and inserted into the document.
#pragma once

#include "text/char_table.h"
#include "text/script.h"
#include "text/tile_table.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace ktm
{

class TDocument;
class TMapState;
class TMap;
class TPaletteState;
class TSheetState;

class TTextTables : public QObject
{
    Q_OBJECT
public:
    TTextTables(TDocument &document, TMapState &maps, TSheetState &sheet, TPaletteState &palette,
                std::function<QString()> codePage, QObject *parent = nullptr);

    // --- the character table ---
    TCharTable &charTable() { return m_charTable; }
    const TCharTable &charTable() const { return m_charTable; }
    bool CharTableLoaded() const { return m_charTableLoaded; }
    const QString &CharTableFileName() const { return m_charTableFileName; }
    // The table file began with a UTF-8 byte-order mark: it was read as UTF-8, and files written from
    // it (the table itself, extracted text) are UTF-8 too.
    bool tableIsUtf8() const { return m_tableUtf8; }
    // Reads `path` into the table (throws KtmError when it cannot be read; the table then stays);
    // returns the position of its first line.
    int32_t LoadCharTable(const QString &path);
    // Reads the table file again; when it has gone, first writes the table in memory there.
    int32_t ReloadCharTable();
    // Gives the table its placeholders and builds its lookups: the string codec can be used.
    void InitDataEdit();
    bool prepared() const { return m_charTable.prepared(); }
    // The template file: a position line for `position`, "00=".."FF=", "*FF" and "/00".
    void writeTemplate(const QString &path, int64_t position) const;

    // --- the string codec (the cursor of the map over the document) ---
    int MaxStringLength() const { return m_maxStringLength; }
    void setMaxStringLength(int value);
    bool perCharacter() const { return m_perCharacter; }
    void setPerCharacter(bool on) { m_perCharacter = on; }
    // MaxStringLength entries from the cursor on, decoded; the cursor ends after the last one read
    // (so that reading again reads on), and the place read from is kept for PasteString.
    QString GetString();
    // Writes the text's codes (one undo step) from writeCursor on; the cursor ends after the last one
    // written. Returns how many were written.
    int PasteString(const QString &text);
    // The entry PasteString writes from: where the last string was read from, while the cursor has
    // not been placed (nor moved by a write) and the map not moved since; otherwise the cursor. -1
    // without a map.
    int writeCursor() const;
    // The document address of that entry, -1 without one.
    int64_t writeAddress() const;
    // The codes the text encodes to (longest match; characters no entry matches are skipped).
    int GetLength(const QString &text) const;
    // The length shown for the text: its characters in per-character mode, else GetLength.
    int shownLength(const QString &text) const;

    // --- typing into a map (only while a table is prepared) ---
    // A typed character: Backspace (8) types a space one cell back, other characters their code at
    // the cursor, which moves on. Returns whether the map changed.
    bool typeCharacter(TMap &map, QChar c);
    // Enter (line-break code) or End (end code), when the table has a text for it.
    bool typeLineCode(TMap &map, bool end);

    // --- the tile table ---
    bool TileTableLoaded() const { return m_tileTableLoaded; }
    const QString &TileTableFileName() const { return m_tileTableFileName; }
    const TTileTable &tileTable() const { return m_tileTable; }
    // Opens leniently (throws KtmError when unreadable); returns the position of its first line.
    int32_t OpenTileTable(const QString &path);
    enum class Reload { Loaded, Written, FormatError };
    // Reads the file again strictly, or writes the table out when the file has gone.
    Reload ReloadTileTable(int32_t &position);
    void CloseTileTable();
    // The selected tile for a map value: through the tile table while one is in force.
    int bankFor(int value) const;

    // --- scripts ---
    int64_t TextStart = 0;
    int64_t TextEnd = 0;
    // Extracts the bytes TextStart..TextEnd (cut at the file's end) into `path`. Returns the count the
    // message reports (zero or negative when the start lies beyond the file), or false when the end
    // lies before the start (the file is then left empty). Throws KtmError when the file cannot be
    // written or a character does not fit its code page (the file is then not touched).
    bool extractText(const QString &path, int64_t &count);
    struct InsertResult {
        bool written = false;
        QString message;
    };
    // Inserts the text file at TextStart: up to its end (whole), or never past TextEnd.
    InsertResult insertText(const QString &path, bool upToEnd);

signals:
    void charTableLoaded(int32_t position);
    void charTablePrepared();
    void tileTableChanged();
    // The map over the document was written by the codec or by typing.
    void mapWritten();

private:
    void writeCursorCode(TMap &map, int code);
    void markStringAt(int cursor);

    // Where the last string was read from, with the map's position and the count of cursor placings
    // right after: the mark holds while both are unchanged.
    struct StringMark {
        int cursor = 0;
        int64_t mapPosition = 0;
        uint64_t cursorMoves = 0;
    };
    std::optional<StringMark> m_stringMark;

    TDocument &m_document;
    TMapState &m_maps;
    TSheetState &m_sheet;
    TPaletteState &m_palette;
    std::function<QString()> m_codePage;
    TCharTable m_charTable;
    bool m_charTableLoaded = false;
    bool m_tableUtf8 = false;
    QString m_charTableFileName;
    int m_maxStringLength = 1;
    bool m_perCharacter = false;
    TTileTable m_tileTable;
    bool m_tileTableLoaded = false;
    QString m_tileTableFileName;
};

} // namespace ktm
