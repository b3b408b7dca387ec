// The main window: the "Файл" menu, the document title and the questions of the file lifecycle.
#include "main_window.h"
#include "ui/text_panel.h"

#include "application.h"
#include "core/common.h"
#include "core/error.h"
#include "core/palette.h"
#include "session/session.h"
#include "session/settings_keys.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/histories.h"
#include "session/map_state.h"
#include "session/sheet_state.h"
#include "ui/command_guard.h"
#include "ui/file_dialogs.h"
#include "core/color_word.h"
#include "core/raster_modes.h"
#include "ui/color_dialog.h"
#include "ui/file_drop.h"
#include "ui/palette_commands.h"
#include "ui/progress_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>

namespace ktm {

namespace {

// Pairs of a label and its patterns, each part separated by "|", for askFileName when a file is
// opened; the first pair gathers the ROM extensions under one label, and the last one takes any
// file.
const QString kOpenFilter = QStringLiteral(
    "Все форматы (*.nes; *.gb; *.gbc; *.gba; *.bin; *.smc; *.fig; *.chr; *.sms;*.ts8;*.ts4;*.anm;*.an4)|*.nes; "
    "*.gb; *.gbc; *.gba; *.bin;*.gen;*.md; *.smc; *.fig; *.chr; *.sms;*.ts8;*.ts4;*.anm;*.an4|NES ROM "
    "(*.nes)|*.nes|Game Boy ROM  (*.gb; *.gbc; *.gba)|*.gb; *.gbc; *.gba|SNES ROM (*.smc; *.fig)|*.smc; "
    "*.fig|Sega ROM (*.bin;*.gen;*.md)|*.bin;*.gen;*.md|SMS/SGG ROM (*.sms; *.gg)|*.sms; *.gg|NDS ROM "
    "(*.ts8;*.ts4;*.anm;*.an4)|*.ts8;*.ts4;*.anm;*.an4|Все файлы (*.*)|*.*");
// The save dialog's filter in the same label|patterns form, with a shorter list of extensions than
// the open filter has.
const QString kSaveFilter = QStringLiteral(
    "Все форматы|*.nes; *.gb; *.gbc; *.gba; *.bin; *.smc; *.fig; *.chr; *.sms|NES ROM (*.nes)|*.nes|Game Boy "
    "ROM  (*.gb; *.gbc; *.gba)|*.gb; *.gbc; *.gba|SNES ROM (*.smc; *.fig)|*.smc; *.fig|Sega ROM "
    "(*.bin)|*.bin|SMS ROM (*.sms)|*.sms|Все файлы (*.*)|*.*");

} // namespace

// The client area is built first because the Tables and Settings menus take their actions from the
// text panel it creates. The menus come next, then the links to the session, and last
// updateDocumentActions.
TQOR::TQOR(TSession &session, QWidget *parent) : QMainWindow(parent), m_session(session)
{
    setObjectName(QStringLiteral("TQOR"));
    // No maximise button and a fixed-size hint; together with the layout's SetFixedSize, the
    // window keeps the size of its client area.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(programTitle());
    // A file dropped on the main window is opened through dragEnterEvent and dropEvent.
    setAcceptDrops(true);

    buildClient();

    m_fileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    m_fileMenu->setObjectName(QStringLiteral("File1"));
    // Every File item gets an application-wide shortcut, so F2 or F7 also works while a tool
    // window has focus. An empty key sequence sets no shortcut. The slot is a member pointer
    // called on this, wrapped by guarded like the program's other commands.
    auto addItem = [this](const QString &name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = m_fileMenu->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::ApplicationShortcut);
        connect(a, &QAction::triggered, this, guarded([this, slot] { (this->*slot)(); }));
        return a;
    };
    addItem(QStringLiteral("OpenFile"), QStringLiteral("&Открыть файл..."), QKeySequence(Qt::CTRL | Qt::Key_O),
            &TQOR::OpenFileClick);
    // Close, reload, save and save-as are kept so that updateDocumentActions can enable them only
    // while a file is open.
    m_close = addItem(QStringLiteral("FileClose"), QStringLiteral("Закрыть файл..."), QKeySequence(),
                      &TQOR::FileCloseClick);
    m_reload = addItem(QStringLiteral("ReloadFile"), QStringLiteral("Перезагрузить"), QKeySequence(Qt::Key_F7),
                       &TQOR::ReloadFileClick);
    m_save = addItem(QStringLiteral("SaveFile"), QStringLiteral("Сохранить"), QKeySequence(Qt::Key_F2),
                     &TQOR::SaveFileClick);
    m_saveAs = addItem(QStringLiteral("SaveFileAs"), QStringLiteral("Сохранить как..."),
                       QKeySequence(Qt::CTRL | Qt::Key_S), &TQOR::SaveFileAsClick);
    m_fileMenu->addSeparator();
    // Filled by rebuildRecentMenu each time the file history changes.
    m_recentMenu = m_fileMenu->addMenu(QStringLiteral("Последние файлы"));
    m_recentMenu->setObjectName(QStringLiteral("LastFiles"));
    m_fileMenu->addSeparator();
    addItem(QStringLiteral("ExitProgram"), QStringLiteral("Выход"), QKeySequence(Qt::Key_F10),
            &TQOR::ExitProgramClick);

    // The menus the tile viewer and the tile map window fill; usable only while a file is open.
    m_tilesMenu = menuBar()->addMenu(QStringLiteral("Тайлы"));
    m_tilesMenu->setObjectName(QStringLiteral("TilesMenu"));
    m_mapMenu = menuBar()->addMenu(QStringLiteral("Карта тайлов"));
    m_mapMenu->setObjectName(QStringLiteral("MapMenu"));
    buildPaletteMenu();
    m_tableMenu = menuBar()->addMenu(QStringLiteral("Таблицы"));
    m_tableMenu->setObjectName(QStringLiteral("TableMenu"));
    // A null entry in the text panel's list stands for a separator.
    for (QAction *a : m_textPanel->tableMenuActions()) {
        if (a)
            m_tableMenu->addAction(a);
        else
            m_tableMenu->addSeparator();
    }
    buildSettingsMenu();
    m_settingsMenu->addSeparator();
    m_settingsMenu->addAction(m_textPanel->perCharacterAction());
    // Inserted before the first Help item, so the text panel's help comes ahead of About; on an
    // empty menu value(0) gives nullptr and insertAction appends instead.
    m_helpMenu->insertAction(m_helpMenu->actions().value(0), m_textPanel->helpAction());

    // The swatch needs the saved grid colours before it is first drawn; later changes arrive
    // through gridColorsChanged.
    m_session.display().loadGridColors();
    drawGridColors();
    connect(&m_session.display(), &TDisplaySettings::gridColorsChanged, this, &TQOR::drawGridColors);

    // titleChanged carries the new title as a string, which goes straight into setWindowTitle.
    connect(&m_session.document(), &TDocument::titleChanged, this, &QWidget::setWindowTitle);
    connect(&m_session.histories(), &THistories::fileHistoryChanged, this, &TQOR::rebuildRecentMenu);
    connect(&m_session.document(), &TDocument::fileOpened, this, &TQOR::updateDocumentActions);
    connect(&m_session.document(), &TDocument::fileClosed, this, &TQOR::updateDocumentActions);
    // A change on disk is asked about through askReload, wrapped by guarded because the reload it
    // may start can throw.
    connect(&m_session.document(), &TDocument::fileChangedOnDisk, this, guarded([this] { askReload(); }));
    // Flashes the window for 500 ms when a session alert is requested.
    connect(&m_session, &TSession::alertRequested, this, [this] { QApplication::alert(this, 500); });
    // The document calls this whenever unsaved changes would be lost; the lambda's result tells it
    // whether to go on.
    m_session.document().setUnsavedChangesQuery([this] { return askSaveChanges(); });
    // Large saves show their progress and can be cancelled, wherever they are started.
    m_session.document().setProgressFactory(
        [this](const QString &label, int64_t size) { return progressBoxFor(this, label, size); });
    // Sets the initial enabled state, since no fileOpened or fileClosed signal has arrived yet.
    updateDocumentActions();
}

void TQOR::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // FormShow runs on the first show only; later shows, such as after a restore from minimised,
    // skip it.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Each question is asked only while the ones before it agreed, because && stops at the first
// false. A throw inside runGuarded leaves goOn false, so the window stays open.
void TQOR::closeEvent(QCloseEvent *event)
{
    // The main window ends the program, once unsaved changes are saved or given up; the tool windows
    // close with it.
    bool goOn = false;
    runGuarded([&] {
        goOn = m_session.document().confirmUnsavedChanges() && m_session.maps().confirmWorkspaceChanges();
        for (const auto &ask : m_quitQuestions)
            goOn = goOn && ask();
    });
    if (!goOn) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // The tool windows are top-level windows of their own, so they are hidden here; quit then ends
    // exec() in main.
    m_session.heartbeat().stop();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this)
            w->hide();
    QCoreApplication::quit();
}

// Order matters: histories load first, then the map format and tile type are read from the
// kMainAlt section (defaults 0 and tt2bitNES). The tile type is set before the command-line file
// opens, and the display settings are loaded last and copied into the check boxes.
void TQOR::FormShow()
{
    m_session.histories().loadHistories();
    m_session.maps().setMapFormat(m_session.Config().readInteger(cfg::kMainAlt, QStringLiteral("Map Format"), 0));
    for (QWidget *w : {m_windows.tileMap, m_windows.tileViewer, m_windows.tileEditor, m_windows.palette})
        if (w)
            w->show();
    // The default places depend on the windows' outer sizes, which are final only once they are shown
    // (their layouts size them then) and, on a real display, once the window manager has framed them:
    // place them now and once more when the pending window-system events are through.
    InitPoses();
    // A zero-delay timer runs InitPoses again once the pending window-system events have been
    // handled.
    QTimer::singleShot(0, this, &TQOR::InitPoses);
    setWindowTitle(programTitle());
    m_session.sheet().setTileType(m_session.Config().readInteger(cfg::kMainAlt, QStringLiteral("Tile Type"), tt2bitNES));
    m_session.heartbeat().start();
    // Only the first file argument is opened here. A KtmError goes into a message box, and the
    // program starts with no file.
    if (!m_args.isEmpty()) {
        try {
            m_session.CommandLineOpen(m_args.first());
        } catch (const KtmError &e) {
            showErrorBox(e.message());
        }
    }
    m_session.display().loadDisplaySettings();
    m_animation->setChecked(m_session.display().Animation());
    m_drawTile->setChecked(m_session.display().DrawTileImage());
}

namespace
{
constexpr int kClientWidth = 559; // the controls' width; the default layout widens it to the map window's
}

void TQOR::buildClient()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // The group box, check boxes and text panel are placed at fixed coordinates inside this
    // fixed-size area.
    client->setFixedSize(kClientWidth, 117);
    setCentralWidget(client);
    // With SetFixedSize, the main window follows the central widget's size; InitPoses relies on
    // this when it widens the client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    auto *grp1 = new QGroupBox(QStringLiteral("Параметры сетки"), client);
    grp1->setObjectName(QStringLiteral("grp1"));
    grp1->setGeometry(404, 2, 151, 64);
    m_penMode = new QComboBox(grp1);
    m_penMode->setObjectName(QStringLiteral("PenMode"));
    m_penMode->addItems(penModeNames());
    // Set before the connects below, so building the client area writes nothing to the display
    // settings.
    m_penMode->setCurrentIndex(kPenModeCopy);
    m_penMode->setGeometry(8, 24, 97, 24);
    m_gridColor = new QLabel(grp1);
    m_gridColor->setObjectName(QStringLiteral("GridColor"));
    m_gridColor->setGeometry(112, 28, 32, 16);
    m_gridColor->setToolTip(QStringLiteral("Двойной щелчок — выбрать цвет сетки"));
    // Mouse tracking sends MouseMove events without a button held, so m_swatchX follows the
    // pointer.
    m_gridColor->setMouseTracking(true);
    m_gridColor->installEventFilter(this);
    m_animation = new QCheckBox(QStringLiteral("Анимация"), client);
    m_animation->setObjectName(QStringLiteral("Animation"));
    m_animation->setGeometry(408, 70, 147, 20);
    m_drawTile = new QCheckBox(QStringLiteral("Рисовать тайл"), client);
    m_drawTile->setObjectName(QStringLiteral("cbDrawTile"));
    m_drawTile->setGeometry(408, 92, 147, 20);

    // The pen mode index, the animation tick and the draw-tile tick go straight to the display
    // settings. FormShow's setChecked later passes the loaded values back through these
    // connections whenever they differ from the starting ticks.
    connect(m_penMode, &QComboBox::currentIndexChanged, &m_session.display(), &TDisplaySettings::setPenMode);
    connect(m_animation, &QCheckBox::toggled, &m_session.display(), &TDisplaySettings::setAnimation);
    connect(m_drawTile, &QCheckBox::toggled, &m_session.display(), &TDisplaySettings::setDrawTileImage);

    m_textPanel = new TTextPanel(m_session, client);
    m_textPanel->setGeometry(4, 2, 396, 112);
}

void TQOR::drawGridColors()
{
    // A 32 by 16 pixmap: the left half shows grid colour 0 and the right half colour 1, matching
    // the x < 16 test in eventFilter. The stored colour words pass through colorWordToRgb.
    QPixmap swatch(32, 16);
    QPainter p(&swatch);
    p.fillRect(0, 0, 16, 16, QColor(QRgb(colorWordToRgb(m_session.display().GridColor(0)))));
    p.fillRect(16, 0, 16, 16, QColor(QRgb(colorWordToRgb(m_session.display().GridColor(1)))));
    p.end();
    m_gridColor->setPixmap(swatch);
}

// Watches both the tool windows (installed in setToolWindows) and the grid swatch.
bool TQOR::eventFilter(QObject *watched, QEvent *event)
{
    // A tool window that is hidden (closed by the user included) loses its tick at once, so that the
    // next toggle shows it again; a minimised window stays visible and keeps it.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        if (QAction *check = checkFor(watched))
            check->setChecked(static_cast<QWidget *>(watched)->isVisible());
    }
    if (watched == m_gridColor) {
        if (event->type() == QEvent::MouseMove) {
            m_swatchX = int(static_cast<QMouseEvent *>(event)->position().x());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto *me = static_cast<QMouseEvent *>(event);
            m_swatchX = int(me->position().x());
            // A double-click at x = 20 falls in the right half and edits colour 1; at x = 5 it
            // edits colour 0.
            const int index = m_swatchX < 16 ? 0 : 1;
            // A double-click with any button is consumed by the return below, but only the left
            // button opens the colour dialog.
            if (me->button() == Qt::LeftButton) {
                const auto c = askColor(this, QColor(QRgb(colorWordToRgb(m_session.display().GridColor(index)))));
                // Nothing changes when the dialog returns no colour or an invalid one; otherwise
                // the colour is stored back as a colour word.
                if (c && c->isValid())
                    m_session.display().setGridColor(index, rgbToColorWord(c->rgb()));
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TQOR::buildPaletteMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Палитра"));
    menu->setObjectName(QStringLiteral("PaletteMenu"));
    QAction *load = menu->addAction(QStringLiteral("Загрузить..."));
    load->setObjectName(QStringLiteral("LoadPaletteFromFile"));
    // Loading and saving a palette go through guarded. Restore redraws the tile map only while a
    // file is loaded.
    connect(load, &QAction::triggered, this, guarded([this] { LoadPaletteFromFileClick(this, m_session); }));
    QAction *save = menu->addAction(QStringLiteral("Сохранить..."));
    save->setObjectName(QStringLiteral("SavePaletteToFile"));
    connect(save, &QAction::triggered, this, guarded([this] { SavePaletteToFileClick(this, m_session); }));
    menu->addSeparator();
    QAction *restore = menu->addAction(QStringLiteral("Восстановить"));
    restore->setObjectName(QStringLiteral("RestorePalette"));
    connect(restore, &QAction::triggered, this, [this] {
        m_session.Palette().RestorePalette();
        if (m_session.document().FileLoaded())
            m_session.sheet().DrawTileMap();
    });
}

void TQOR::buildSettingsMenu()
{
    m_settingsMenu = menuBar()->addMenu(QStringLiteral("Настройки"));
    m_settingsMenu->setObjectName(QStringLiteral("SettingsMenu"));
    // Builds checkable items with their starting tick: the viewer, editor, map and palette start
    // ticked, while the workspace and block map do not.
    auto toggle = [this](const QString &name, const QString &text, const QKeySequence &key, bool checked) {
        QAction *a = m_settingsMenu->addAction(text);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::ApplicationShortcut);
        a->setCheckable(true);
        a->setChecked(checked);
        return a;
    };
    const auto ctrlAlt = [](Qt::Key k) { return QKeySequence(Qt::CTRL | Qt::ALT | k); };
    m_showViewer = toggle(QStringLiteral("ShowTileViewer"), QStringLiteral("Карта тайлов"), ctrlAlt(Qt::Key_A), true);
    m_showEditor = toggle(QStringLiteral("ShowTileEditor"), QStringLiteral("Редактор выбранного тайла"),
                          ctrlAlt(Qt::Key_B), true);
    m_showMap = toggle(QStringLiteral("ShowTileMap"), QStringLiteral("Текст, код и прочий мусор"), ctrlAlt(Qt::Key_C), true);
    m_showWorkspace = toggle(QStringLiteral("ShowWorkspace"), QStringLiteral("Рабочая область"), ctrlAlt(Qt::Key_D), false);
    m_showBlockMap = toggle(QStringLiteral("ShowBlockMap"), QStringLiteral("Карта блоков"), ctrlAlt(Qt::Key_E), false);
    // The hex editor item is not checkable: it always shows the window and brings it to the front.
    QAction *hex = m_settingsMenu->addAction(QStringLiteral("Шестнадцатиричный редактор"));
    hex->setObjectName(QStringLiteral("ShowHexEditor"));
    hex->setShortcut(ctrlAlt(Qt::Key_G));
    hex->setShortcutContext(Qt::ApplicationShortcut);
    m_showPalette = toggle(QStringLiteral("ShowPalette"), QStringLiteral("Палитра"), ctrlAlt(Qt::Key_F), true);
    m_settingsMenu->addSeparator();
    QAction *layoutAction = m_settingsMenu->addAction(QStringLiteral("Расположить окна по умолчанию"));
    layoutAction->setObjectName(QStringLiteral("DefaultLayout"));
    layoutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    layoutAction->setShortcutContext(Qt::ApplicationShortcut);

    // The check marks say whether a window is shown: a tick that is toggled shows or hides it.
    connect(m_showViewer, &QAction::triggered, this, [this](bool on) { m_windows.tileViewer->setVisible(on); });
    connect(m_showEditor, &QAction::triggered, this, [this](bool on) { m_windows.tileEditor->setVisible(on); });
    connect(m_showMap, &QAction::triggered, this, [this](bool on) { m_windows.tileMap->setVisible(on); });
    connect(m_showPalette, &QAction::triggered, this, [this](bool on) { m_windows.palette->setVisible(on); });
    connect(m_showWorkspace, &QAction::triggered, this, [this] { toggleWindow(m_windows.workspace, m_showWorkspace); });
    connect(m_showBlockMap, &QAction::triggered, this, [this] { toggleWindow(m_windows.blockMap, m_showBlockMap); });
    connect(hex, &QAction::triggered, this, [this] {
        m_windows.hexEditor->show();
        m_windows.hexEditor->raise();
    });
    connect(layoutAction, &QAction::triggered, this, &TQOR::InitPoses);
    // The ticks are brought back in line with the windows each time the menu opens.
    connect(m_settingsMenu, &QMenu::aboutToShow, this, &TQOR::syncSettingsChecks);

    m_helpMenu = menuBar()->addMenu(QStringLiteral("Помощь"));
    m_helpMenu->setObjectName(QStringLiteral("HelpMenu"));
    QAction *about = m_helpMenu->addAction(QStringLiteral("О программе..."));
    about->setObjectName(QStringLiteral("About"));
    about->setShortcut(QKeySequence(Qt::Key_F1));
    about->setShortcutContext(Qt::ApplicationShortcut);
    connect(about, &QAction::triggered, this, [this] {
        // About opens only when that window is a QDialog, as a modal dialog.
        if (auto *dlg = qobject_cast<QDialog *>(m_windows.about))
            dlg->exec();
    });
}

// Six tool windows get the event filter, so that their Show and Hide events keep the ticks in
// line; the hex editor and About window get none, and null pointers are skipped.
void TQOR::setToolWindows(const ToolWindows &windows)
{
    m_windows = windows;
    for (QWidget *w : {windows.tileViewer, windows.tileEditor, windows.tileMap, windows.workspace, windows.blockMap,
                       windows.palette})
        if (w)
            w->installEventFilter(this);
}

// Maps a watched window to its tick. A null window returns nullptr at once, so it can never match
// a window that is unset; any other object also gets nullptr, and eventFilter then leaves its
// events alone.
QAction *TQOR::checkFor(const QObject *window) const
{
    if (!window)
        return nullptr;
    if (window == m_windows.tileViewer)
        return m_showViewer;
    if (window == m_windows.tileEditor)
        return m_showEditor;
    if (window == m_windows.tileMap)
        return m_showMap;
    if (window == m_windows.workspace)
        return m_showWorkspace;
    if (window == m_windows.blockMap)
        return m_showBlockMap;
    if (window == m_windows.palette)
        return m_showPalette;
    return nullptr;
}

void TQOR::toggleWindow(QWidget *w, QAction *check)
{
    // The tick is read back from isVisible after setVisible, so it matches the window.
    w->setVisible(!w->isVisible());
    check->setChecked(w->isVisible());
}

void TQOR::syncSettingsChecks()
{
    // Windows closed by the user lose their tick.
    const std::pair<QAction *, QWidget *> pairs[] = {{m_showViewer, m_windows.tileViewer},
                                                     {m_showEditor, m_windows.tileEditor},
                                                     {m_showMap, m_windows.tileMap},
                                                     {m_showWorkspace, m_windows.workspace},
                                                     {m_showBlockMap, m_windows.blockMap},
                                                     {m_showPalette, m_windows.palette}};
    // Pairs whose window is unset are skipped.
    for (const auto &[action, window] : pairs)
        if (window)
            action->setChecked(window->isVisible());
}

void TQOR::InitPoses()
{
    QWidget *viewer = m_windows.tileViewer, *map = m_windows.tileMap, *editor = m_windows.tileEditor,
            *palette = m_windows.palette;
    // Placement needs all four main tool windows; without one of them nothing moves.
    if (!viewer || !map || !editor || !palette)
        return;
    // Half of the frame's width beyond the client is taken as the frame side and used as the gap.
    // For example, an outer width of 579 and a width of 559 give d = 10.
    const int d = (frameGeometry().width() - width()) / 2;
    // The main window is as wide as the tile map window below it, so the tile viewer beside it leaves
    // the map window's controls uncovered.
    centralWidget()->setFixedWidth(std::max(map->width(), kClientWidth));
    layout()->activate(); // the fixed-size frame follows now, before the others are placed beside it
    // The main window sits at the top left with the viewer to its right and the map below it. The
    // editor goes right of the map and under the viewer, and the palette goes right of the editor
    // at the editor's height.
    move(10, 10);
    viewer->move(10 + frameGeometry().width() + d, 10);
    map->move(10, 10 + frameGeometry().height() + d);
    editor->move(map->x() + map->frameGeometry().width() + d, viewer->y() + viewer->frameGeometry().height() + d);
    palette->move(editor->x() + editor->frameGeometry().width() + d, editor->y());
}

void TQOR::rebuildRecentMenu()
{
    m_recentMenu->clear();
    const QStringList &history = m_session.histories().FileHistory();
    // The index counts empty entries too, so OpenLastFile gets the entry's real position in
    // FileHistory; the menu is rebuilt on each change, so the captured indexes stay current.
    for (int i = 0; i < history.size(); ++i) {
        if (history[i].isEmpty())
            continue;
        QAction *a = m_recentMenu->addAction(history[i]);
        connect(a, &QAction::triggered, this, guarded([this, i] { OpenLastFile(i); }));
    }
}

void TQOR::updateDocumentActions()
{
    const bool open = m_session.document().FileLoaded();
    for (QAction *a : {m_close, m_reload, m_save, m_saveAs})
        a->setEnabled(open);
    // Both the menu and its menu-bar action are disabled, so the menu-bar entry is greyed out as
    // well.
    m_tilesMenu->setEnabled(open);
    m_tilesMenu->menuAction()->setEnabled(open);
    m_mapMenu->setEnabled(open);
    m_mapMenu->menuAction()->setEnabled(open);
}

bool TQOR::askSaveChanges()
{
    // Yes gives SaveFile's result, No gives true so the caller goes on without saving, and Cancel
    // or closing the box gives false.
    const auto answer = QMessageBox::warning(this, programTitle(), QStringLiteral("Файл изменён! Сохранить?"),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        // A failed save throws and a cancelled one returns false: the command stops and the document stays.
        return m_session.document().SaveFile();
    }
    return answer == QMessageBox::No;
}

void TQOR::OpenFileClick()
{
    // The unsaved-changes question comes before the file dialog, so cancelling it shows no dialog;
    // an empty path means the dialog was cancelled.
    if (!m_session.document().confirmUnsavedChanges())
        return;
    const QString path = askFileName(this, {QStringLiteral("Загрузка ROMа"), kOpenFilter, QStringLiteral("nes"), false});
    if (!path.isEmpty())
        m_session.OpenFile(path);
}

void TQOR::OpenLastFile(int index)
{
    // The index is checked again against the current history; because of &&, the save question is
    // asked only for an index that is valid.
    if (index >= 0 && index < m_session.histories().FileHistory().size() && m_session.document().confirmUnsavedChanges())
        m_session.OpenFile(m_session.histories().FileHistory().at(index));
}

void TQOR::FileCloseClick()
{
    // With no file open, nothing happens and no question is asked.
    if (m_session.document().FileLoaded() && m_session.document().confirmUnsavedChanges())
        m_session.document().CloseFile();
}

void TQOR::ReloadFileClick()
{
    if (m_session.document().confirmUnsavedChanges())
        m_session.ReloadFile();
}

void TQOR::SaveFileClick()
{
    m_session.document().SaveFile(); // cancelled through its progress box, the file stays as it was
}

void TQOR::SaveFileAsClick()
{
    // Save-as works only while a file is loaded, matching the enabled state of the menu item.
    if (!m_session.document().FileLoaded())
        return;
    const QString path = askFileName(this, {QStringLiteral("Сохранение ROMа"), kSaveFilter, QStringLiteral("nes"), true});
    if (!path.isEmpty())
        m_session.document().SaveFileAs(path);
}

void TQOR::ExitProgramClick()
{
    // Goes through closeEvent, so F10 asks the same questions as the window's close button.
    close();
}

void TQOR::askReload()
{
    // One write by another program can raise several notices; while the question is open they are
    // merged into it, and its answer covers them all.
    if (m_reloadAsked)
        return;
    // The modal box runs a nested event loop, so later fileChangedOnDisk signals arrive while it
    // is open and return at once.
    m_reloadAsked = true;
    const auto answer = QMessageBox::question(
        this, programTitle(),
        QStringLiteral("Файл был изменён в другой программе!\r\nПерезагрузить?\r\nВсе несохранённые данные будут утеряны!!!"),
        QMessageBox::Ok | QMessageBox::Cancel);
    // Cleared before the reload, so a notice raised after the answer can ask again.
    m_reloadAsked = false;
    if (answer == QMessageBox::Ok)
        m_session.ReloadFile();
}

void TQOR::dragEnterEvent(QDragEnterEvent *event)
{
    // acceptFileDrag decides whether the drag is taken.
    acceptFileDrag(event);
}

void TQOR::dropEvent(QDropEvent *event)
{
    // Only the first dropped file is used; with none the drop is not accepted, and nothing opens.
    const QString path = firstDroppedFile(event);
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The drop is handled inside Qt's event dispatch, so dropFile runs guarded to keep a failure
    // from unwinding through Qt.
    runGuarded([&] { m_session.dropFile(path); });
}

} // namespace ktm
