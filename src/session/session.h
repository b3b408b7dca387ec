// The thin owner of the program-wide state: the settings file, the document, the tile sheet, the
// tile editor's block, the maps, the palette, the display settings and the histories. It wires the
// effects that cross those pieces, runs the file commands that touch several of them, and beats the
// 50 ms heartbeat that refreshes the views. Windows include only the pieces they use.
#pragma once

#include "core/ini_file.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace ktm
{

class TDocument;
class TSheetState;
class TEditorBlock;
class TMapState;
class TPaletteState;
class TDisplaySettings;
class THistories;
class TBlockMapState;
class TTextTables;

class TSession : public QObject
{
    Q_OBJECT
public:
    // How a file reached the program: the dialog and the recent-files list know more extensions.
    enum class OpenVariant { Dialog, CommandLine, Drop };

    explicit TSession(const QString &settingsPath, QObject *parent = nullptr);
    ~TSession() override;

    IniFile &Config() { return m_config; }
    // Code page of every text file the program reads and writes.
    QString codePage() const;

    TDocument &document() { return *m_document; }
    TSheetState &sheet() { return *m_sheet; }
    TEditorBlock &editorBlock() { return *m_editorBlock; }
    TMapState &maps() { return *m_maps; }
    TPaletteState &Palette() { return *m_palette; }
    TDisplaySettings &display() { return *m_display; }
    THistories &histories() { return *m_histories; }
    TBlockMapState &blockMap() { return *m_blockMap; }
    TTextTables &textTables() { return *m_textTables; }

    static int FormatForExtension(const QString &fileName, OpenVariant variant);

    // --- file commands; each throws KtmError and then leaves the open document as it was ---
    // Dialog and recent list: the file enters the history, the format follows the extension (the
    // dialog's list), and a companion palette beside the file is loaded.
    void OpenFile(const QString &fileName);
    void DragOpenFile(const QString &fileName); // dropped: no history, no palette
    void CommandLineOpen(const QString &fileName);
    void ReloadFile(); // does nothing when the file no longer exists
    // A file dropped onto the main window or the tile viewer: flash the main window, then, once unsaved
    // changes are dealt with, open it.
    void dropFile(const QString &fileName);

    // A tile viewer click while the map windows are in Replace or Type mode: the tiles just picked for
    // the tile editor go into the active map at its cursor, after an undo snapshot (Type then moves the
    // cursor on by the block's width and selects the tile now under it). Places with no tile are left.
    // Returns whether the map was written. While the block map is shown such clicks edit the selected
    // block definition entry instead (when block editing is on).
    bool placePickedTilesInActiveMap();
    // A tile picked in the tile viewer and let go over the tile editor's picture: the entry of the
    // active map at its cursor plus `offset` (the editor's tile under the pointer) takes the picked tile
    // (`Bank`) as its tile index, keeping its flips and palette, after an undo snapshot; the map's
    // cursor then moves to that entry. Returns false (nothing written) when no such entry exists.
    bool placeBankAtCursorOffset(QPoint offset);

    // --- heartbeat ---
    QTimer &heartbeat() { return m_timer; }
    void tmr1Timer();

signals:
    void redrawRequested(); // the buffer changed under the views (undo, redo, editor writes)
    void alertRequested();  // flash the main window once

private:
    IniFile m_config;
    std::unique_ptr<TDocument> m_document;
    std::unique_ptr<TPaletteState> m_palette;
    std::unique_ptr<TSheetState> m_sheet;
    std::unique_ptr<TEditorBlock> m_editorBlock;
    std::unique_ptr<TMapState> m_maps;
    std::unique_ptr<TDisplaySettings> m_display;
    std::unique_ptr<THistories> m_histories;
    std::unique_ptr<TBlockMapState> m_blockMap;
    std::unique_ptr<TTextTables> m_textTables;
    QTimer m_timer;
};

} // namespace ktm
