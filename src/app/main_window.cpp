// The main window: the "Файл" menu, the document title and the questions of the file lifecycle.
#include "main_window.h"

#include "application.h"
#include "core/common.h"
#include "core/error.h"
#include "session.h"
#include "ui/file_dialogs.h"
#include "ui/file_drop.h"

#include <QApplication>
#include <QDropEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace ktm {

namespace {

const QString kOpenFilter = QStringLiteral(
    "Все форматы (*.nes; *.gb; *.gbc; *.gba; *.bin; *.smc; *.fig; *.chr; *.sms;*.ts8;*.ts4;*.anm;*.an4)|*.nes; "
    "*.gb; *.gbc; *.gba; *.bin;*.gen;*.md; *.smc; *.fig; *.chr; *.sms;*.ts8;*.ts4;*.anm;*.an4|NES ROM "
    "(*.nes)|*.nes|Game Boy ROM  (*.gb; *.gbc; *.gba)|*.gb; *.gbc; *.gba|SNES ROM (*.smc; *.fig)|*.smc; "
    "*.fig|Sega ROM (*.bin;*.gen;*.md)|*.bin;*.gen;*.md|SMS/SGG ROM (*.sms; *.gg)|*.sms; *.gg|NDS ROM "
    "(*.ts8;*.ts4;*.anm;*.an4)|*.ts8;*.ts4;*.anm;*.an4|Все файлы (*.*)|*.*");
const QString kSaveFilter = QStringLiteral(
    "Все форматы|*.nes; *.gb; *.gbc; *.gba; *.bin; *.smc; *.fig; *.chr; *.sms|NES ROM (*.nes)|*.nes|Game Boy "
    "ROM  (*.gb; *.gbc; *.gba)|*.gb; *.gbc; *.gba|SNES ROM (*.smc; *.fig)|*.smc; *.fig|Sega ROM "
    "(*.bin)|*.bin|SMS ROM (*.sms)|*.sms|Все файлы (*.*)|*.*");

} // namespace

TQOR::TQOR(TSession &session, QWidget *parent) : QMainWindow(parent), m_session(session)
{
    setObjectName(QStringLiteral("TQOR"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(programTitle());
    setAcceptDrops(true);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(559, 117);
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_fileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    m_fileMenu->setObjectName(QStringLiteral("File1"));
    auto addItem = [this](const QString &name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = m_fileMenu->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    addItem(QStringLiteral("OpenFile"), QStringLiteral("&Открыть файл..."), QKeySequence(Qt::CTRL | Qt::Key_O),
            &TQOR::OpenFileClick);
    m_close = addItem(QStringLiteral("FileClose"), QStringLiteral("Закрыть файл..."), QKeySequence(),
                      &TQOR::FileCloseClick);
    m_reload = addItem(QStringLiteral("ReloadFile"), QStringLiteral("Перезагрузить"), QKeySequence(Qt::Key_F7),
                       &TQOR::ReloadFileClick);
    m_save = addItem(QStringLiteral("SaveFile"), QStringLiteral("Сохранить"), QKeySequence(Qt::Key_F2),
                     &TQOR::SaveFileClick);
    m_saveAs = addItem(QStringLiteral("SaveFileAs"), QStringLiteral("Сохранить как..."),
                       QKeySequence(Qt::CTRL | Qt::Key_S), &TQOR::SaveFileAsClick);
    m_fileMenu->addSeparator();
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

    m_session.loadGridColors();

    connect(&m_session, &TSession::titleChanged, this, &QWidget::setWindowTitle);
    connect(&m_session, &TSession::fileHistoryChanged, this, &TQOR::rebuildRecentMenu);
    connect(&m_session, &TSession::fileOpened, this, &TQOR::updateDocumentActions);
    connect(&m_session, &TSession::fileClosed, this, &TQOR::updateDocumentActions);
    connect(&m_session, &TSession::fileChangedOnDisk, this, &TQOR::askReload);
    connect(&m_session, &TSession::alertRequested, this, [this] { QApplication::alert(this, 500); });
    updateDocumentActions();
}

void TQOR::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TQOR::closeEvent(QCloseEvent *event)
{
    // The main window ends the program; the tool windows close with it, unsaved changes are dropped.
    QMainWindow::closeEvent(event);
    m_session.heartbeat().stop();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this)
            w->hide();
    QCoreApplication::quit();
}

void TQOR::FormShow()
{
    m_session.loadHistories();
    for (QWidget *w : m_startupWindows)
        w->show();
    setWindowTitle(programTitle());
    m_session.setTileType(m_session.Config().readInteger(cfg::kMainAlt, QStringLiteral("Tile Type"), tt2bitNES));
    m_session.heartbeat().start();
    if (!m_args.isEmpty()) {
        try {
            m_session.CommandLineOpen(m_args.first());
        } catch (const KtmError &e) {
            showErrorBox(e.message());
        }
    }
    m_session.loadDisplaySettings();
}

void TQOR::rebuildRecentMenu()
{
    m_recentMenu->clear();
    const QStringList &history = m_session.FileHistory();
    for (int i = 0; i < history.size(); ++i) {
        if (history[i].isEmpty())
            continue;
        QAction *a = m_recentMenu->addAction(history[i]);
        connect(a, &QAction::triggered, this, [this, i] { OpenLastFile(i); });
    }
}

void TQOR::updateDocumentActions()
{
    const bool open = m_session.FileLoaded();
    for (QAction *a : {m_close, m_reload, m_save, m_saveAs})
        a->setEnabled(open);
    m_tilesMenu->setEnabled(open);
    m_tilesMenu->menuAction()->setEnabled(open);
    m_mapMenu->setEnabled(open);
    m_mapMenu->menuAction()->setEnabled(open);
}

void TQOR::OpenFileClick()
{
    const QString path = askFileName(this, {QStringLiteral("Загрузка ROMа"), kOpenFilter, QStringLiteral("nes"), false});
    if (!path.isEmpty())
        m_session.OpenFile(path);
}

void TQOR::OpenLastFile(int index)
{
    if (index >= 0 && index < m_session.FileHistory().size())
        m_session.OpenFile(m_session.FileHistory().at(index));
}

void TQOR::FileCloseClick()
{
    if (!m_session.FileLoaded())
        return;
    if (m_session.RomBuffer().Modified()) {
        const auto answer = QMessageBox::warning(this, programTitle(), QStringLiteral("Файл изменён! Сохранить?"),
                                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel || answer == QMessageBox::Escape || answer == QMessageBox::NoButton)
            return;
        if (answer == QMessageBox::Yes)
            m_session.SaveFile(); // a failed save throws, and the document stays open
    }
    m_session.CloseFile();
}

void TQOR::ReloadFileClick()
{
    m_session.ReloadFile();
}

void TQOR::SaveFileClick()
{
    m_session.SaveFile();
}

void TQOR::SaveFileAsClick()
{
    if (!m_session.FileLoaded())
        return;
    const QString path = askFileName(this, {QStringLiteral("Сохранение ROMа"), kSaveFilter, QStringLiteral("nes"), true});
    if (!path.isEmpty())
        m_session.SaveFileAs(path);
}

void TQOR::ExitProgramClick()
{
    close();
}

void TQOR::askReload()
{
    const auto answer = QMessageBox::question(
        this, programTitle(),
        QStringLiteral("Файл был изменён в другой программе!\r\nПерезагрузить?\r\nВсе несохранённые данные будут утеряны!!!"),
        QMessageBox::Ok | QMessageBox::Cancel);
    if (answer == QMessageBox::Ok)
        m_session.ReloadFile();
}

void TQOR::dragEnterEvent(QDragEnterEvent *event)
{
    acceptFileDrag(event);
}

void TQOR::dropEvent(QDropEvent *event)
{
    const QString path = firstDroppedFile(event);
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    m_session.dropFile(path);
}

} // namespace ktm
