// Creates every window of the program once, in a fixed order, over one session.
#include "program_windows.h"

#include "hexview/hex_window.h"
#include "main_window.h"

#include "session/block_map.h"
#include "session/session.h"
#include "ui/about_window.h"
#include "ui/address_input.h"
#include "ui/block_map_window.h"
#include "ui/bookmark_form.h"
#include "ui/command_guard.h"
#include "ui/file_dialogs.h"
#include "ui/palette_window.h"
#include "ui/search_commands.h"
#include "ui/search_form.h"
#include "ui/search_results.h"
#include "ui/text_panel.h"
#include "ui/text_transfer_dialog.h"
#include "ui/tile_editor.h"
#include "ui/tile_map_window.h"
#include "ui/tile_viewer.h"
#include "ui/workspace_window.h"
#include <QCoreApplication>
#include <QMenu>
#include <cstdio>

namespace ktm {

TProgramWindows::TProgramWindows(TSession &session, const QStringList &commandLine)
{
    QOR = std::make_unique<TQOR>(session);
    InputForm = std::make_unique<TInputForm>(session);
    SearchForm = std::make_unique<TSearchForm>(session);
    crtransform = std::make_unique<Tcrtransform>(session);
    searchresform = std::make_unique<Tsearchresform>(session);
    tilemapform = std::make_unique<Ttilemapform>(session);
    teditform = std::make_unique<Tteditform>(session);
    dataform = std::make_unique<Tdataform>(session);
    PalForm = std::make_unique<TPalForm>(session);
    WSForm = std::make_unique<TWSForm>(session);
    f_metatiles = std::make_unique<Tf_metatiles>(session);
    f_bookmark = std::make_unique<Tf_bookmark>(session);
    AboutForm = std::make_unique<TAboutForm>(session);
    fmMain = std::make_unique<TfmMain>(session);

    QOR->setToolWindows({tilemapform.get(), teditform.get(), dataform.get(), WSForm.get(), f_metatiles.get(),
                         fmMain.get(), PalForm.get(), AboutForm.get()});
    // A file alone is opened as the document. With "/p" the hex window prints the file and the program
    // ends: the document is left closed, so the file is read once.
    const bool printOnly = commandLine.size() == 2 && commandLine[1] == QLatin1String("/p");
    QOR->setCommandLine(printOnly ? QStringList() : commandLine);
    QObject::connect(fmMain.get(), &TfmMain::printFinished, QOR.get(), [](const QString &problem) {
        if (!problem.isEmpty())
            std::fprintf(stderr, "korvel-tile-mapper: %s\n", qPrintable(problem));
        QCoreApplication::exit(problem.isEmpty() ? 0 : 1);
    });
    // Quitting asks about the hex editor's own changed data too (a file of its own, not the document).
    QOR->addQuitQuestion([this] { return fmMain->confirmOwnDataSaved(); });
    // The hex window asks for its files with the program's dialogs.
    fmMain->setFileAsker([](QWidget *parent, const THexFileQuestion &question) {
        FileDialogRequest request;
        request.title = question.title;
        request.filter = QStringLiteral("All Files (*.*)|*.*");
        request.save = question.save;
        request.readOnly = question.readOnly;
        request.readOnlyText = QStringLiteral("Open as read-only");
        return askFileName(parent, request);
    });
    fmMain->setCommandLine(commandLine);
    tilemapform->setDialogs(InputForm.get(), f_bookmark.get());
    dataform->setDialogs(InputForm.get(), f_bookmark.get());
    f_metatiles->setDialogs(InputForm.get(), f_bookmark.get());
    WSForm->setPlacementAnchor(QOR.get());
    f_metatiles->setPlacementAnchor(QOR.get());
    // The tile viewer's sheet takes clicks while the block map is hidden or its blocks are being edited.
    auto sheetClicks = [this, &session] {
        if (QWidget *sheet = tilemapform->findChild<QWidget *>(QStringLiteral("TileMap")))
            sheet->setEnabled(!session.blockMap().shown() || session.blockMap().editing());
    };
    QObject::connect(&session.blockMap(), &TBlockMapState::shownChanged, tilemapform.get(), sheetClicks);
    QObject::connect(&session.blockMap(), &TBlockMapState::editingChanged, tilemapform.get(), sheetClicks);
    QOR->mapMenu()->addActions(dataform->menuActions());
    QOR->mapMenu()->addSeparator();
    QOR->mapMenu()->addActions(QOR->textPanel()->mapMenuActions());
    QOR->textPanel()->setPositionDialog(crtransform.get());
    // Searches: the results window stays above the main window; hits and "Перейти" move the tile map.
    searchresform->setParent(QOR.get(), searchresform->windowFlags() | Qt::Tool);
    auto *searches = new TSearchCommands(session, *SearchForm, *searchresform, QOR.get());
    QOR->mapMenu()->addSeparator();
    QOR->mapMenu()->addActions(searches->menuActions());
    QObject::connect(searches, &TSearchCommands::hitFound, dataform.get(), &Tdataform::showSearchHit);
    QObject::connect(searchresform.get(), &Tsearchresform::goToRequested, dataform.get(), &Tdataform::showSearchHit);
    QObject::connect(QOR->textPanel(), &TTextPanel::charTableOpened, SearchForm.get(), &TSearchForm::enableTableSearch);
    QObject::connect(QOR->textPanel(), &TTextPanel::sheetPositionRequested, tilemapform.get(), &Ttilemapform::scrollTo);
    QObject::connect(dataform.get(), &Tdataform::openFileRequested, QOR.get(), guarded([this] { QOR->OpenFileClick(); }));
    QObject::connect(dataform.get(), &Tdataform::saveFileRequested, QOR.get(), guarded([this] { QOR->SaveFileClick(); }));
    // A tile picked in the tile viewer and let go over the tile editor's picture goes into the map.
    QObject::connect(tilemapform.get(), &Ttilemapform::pickReleasedOutside, teditform.get(),
                     [this](QPoint globalPos) { teditform->placePickedTile(globalPos); });
    QOR->tilesMenu()->addActions(tilemapform->menuActions());
    QOR->tilesMenu()->addActions(teditform->menuActions());
    QOR->tilesMenu()->addActions(tilemapform->bitmapMenuActions());
    // Undo is the document's: its keys work in every window that edits it or shows it.
    for (QWidget *w : std::initializer_list<QWidget *>{teditform.get(), dataform.get(), f_metatiles.get(), PalForm.get(), QOR.get()})
        w->addActions(tilemapform->undoActions());
}

// Destroyed in reverse order of creation: the main window last.
TProgramWindows::~TProgramWindows()
{
    fmMain.reset();
    AboutForm.reset();
    f_bookmark.reset();
    f_metatiles.reset();
    WSForm.reset();
    PalForm.reset();
    dataform.reset();
    teditform.reset();
    tilemapform.reset();
    searchresform.reset();
    crtransform.reset();
    SearchForm.reset();
    InputForm.reset();
    QOR.reset();
}

} // namespace ktm
