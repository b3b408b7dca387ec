/*
 * Runs the search results window: a list of result lines from the relative search or from an .rss
 * file, with a menu to load, save and clear the list, go to a line's offset, or make a .tbl table
 * from a line. runRelativeSearch scans the loaded file and lists every hit as a line; GoTo and
 * MakeTableClick read the selected line back through resultLineOffset and tableFromResultLine,
 * then emit goToRequested or write the table file. An event filter on the list runs the menu's
 * shortcuts first. Large files are scanned in pieces under an inline progress bar and Cancel
 * button while m_searching refuses a second scan.
 */
#include "search_results.h"

#include "command_guard.h"
#include "core/common.h"
#include "file_dialogs.h"
#include "session/document.h"
#include "session/session.h"
#include "session/sheet_state.h"
#include "text/byte_search.h"
#include "text/search_results.h"
#include "text/text_file.h"
#include "text/text_lines.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>

namespace ktm {

Tsearchresform::Tsearchresform(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("searchresform"));
    setWindowTitle(QStringLiteral("Результаты поиска"));
    // A tool window, so it stays over the main window and does not get its own taskbar entry.
    setWindowFlags(Qt::Tool);
    resize(360, 300);

    m_menuBar = new QMenuBar(this);
    QMenu *results = m_menuBar->addMenu(QStringLiteral("Результаты"));
    results->setObjectName(QStringLiteral("N1"));
    // Each item gets a window shortcut and calls the member function given in slot on this window
    // through guarded.
    auto item = [this](QMenu *menu, const QString &name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, guarded([this, slot] { (this->*slot)(); }));
        return a;
    };
    item(results, QStringLiteral("N2"), QStringLiteral("Загрузить..."), QKeySequence(Qt::CTRL | Qt::Key_O),
         &Tsearchresform::LoadClick);
    item(results, QStringLiteral("N3"), QStringLiteral("Сохранить..."), QKeySequence(Qt::CTRL | Qt::Key_S),
         &Tsearchresform::SaveClick);
    item(results, QStringLiteral("N10"), QStringLiteral("Очистить"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
         &Tsearchresform::ClearClick);
    results->addSeparator();
    // "Перейти" has no key; the list's double click and the context menu give the same GoTo.
    item(results, QStringLiteral("N6"), QStringLiteral("Перейти"), QKeySequence(), &Tsearchresform::GoTo);
    item(results, QStringLiteral("N9"), QStringLiteral("Создать таблицу.."), QKeySequence(Qt::CTRL | Qt::Key_M),
         &Tsearchresform::MakeTableClick);
    QAction *close = m_menuBar->addAction(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("N4"));
    // Closing only hides the window, so its list is still there when it is shown again.
    connect(close, &QAction::triggered, this, &QWidget::close);
    // The window's keys work while it is active, whichever control has the focus, before the main
    // menu's keys of the same name (Ctrl+O, Ctrl+S, Ctrl+M).
    m_keys = results->actions();

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("searchlist"));
    m_list->setUniformItemSizes(true); // long result lists stay quick
    // The right-click menu is shown by the handler below, at the press point mapped from the
    // viewport to the screen.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    m_popup = new QMenu(this);
    item(m_popup, QStringLiteral("N7"), QStringLiteral("Перейти"), QKeySequence(), &Tsearchresform::GoTo);
    item(m_popup, QStringLiteral("N8"), QStringLiteral("Создать таблицу"), QKeySequence(),
         &Tsearchresform::MakeTableClick);
    connect(m_list, &QListWidget::customContextMenuRequested, this,
            [this](QPoint at) { m_popup->popup(m_list->viewport()->mapToGlobal(at)); });
    // A double click goes to the line's offset just like "Перейти".
    connect(m_list, &QListWidget::itemDoubleClicked, this, guarded([this] { GoTo(); }));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("SearchProgress"));
    // Per mille, so progress moves in steps of a tenth of a percent on large files.
    m_progress->setRange(0, 1000);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("CancelSearch"));
    m_progress->hide();
    m_cancel->hide();
    // Only raises a flag, which the scan loop reads between pieces.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
}

bool Tsearchresform::eventFilter(QObject *watched, QEvent *event)
{
    // Accepting the ShortcutOverride keeps any shortcut of the same keys from firing and delivers
    // the key as a KeyPress, which then triggers this window's action once.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction *a : std::as_const(m_keys)) {
            // Separators and actions without a key have empty shortcuts and never match.
            if (a->shortcut().isEmpty() || a->shortcut() != pressed) continue;
            event->accept();
            if (event->type() == QEvent::KeyPress) a->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Tsearchresform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first showing centres the window on the desktop (it would otherwise cover the main menu).
    if (m_placed) return;
    m_placed = true;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void Tsearchresform::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void Tsearchresform::layOut()
{
    // Children are placed by hand, since the window has no layout; the menu bar takes its hinted
    // height across the top.
    const int top = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), top);
    // The list leaves 24 pixels at the bottom while the progress bar is shown.
    const int bar = m_progress->isVisible() ? 24 : 0;
    m_list->setGeometry(4, top + 4, width() - 8, height() - top - 8 - bar);
    // The bar and button are placed even while hidden, so showing them needs no other step.
    m_progress->setGeometry(4, height() - 24, width() - 96, 20);
    m_cancel->setGeometry(width() - 88, height() - 26, 84, 24);
}

void Tsearchresform::runRelativeSearch(const QString &text)
{
    if (m_searching) return; // a search started while one runs in pieces waits for its end
    m_searching = true;
    // The guard clears the flag on every return, the early one for small files too.
    const auto done = qScopeGuard([this] { m_searching = false; });
    // A new search replaces the previous results.
    m_list->clear();
    TDocument &doc = m_session.document();
    const int64_t size = doc.RomFileSize(); // the scratch area behind the file is never searched
    const uint8_t *data = doc.RomBuffer().constBytes();
    const TRelativePattern pattern = makeRelativePattern(text);
    // Shown before scanning, so the list can be watched filling on large files.
    show();
    raise();
    std::vector<int64_t> hits;
    // Turns the hits gathered so far into lines, appends them and empties hits, so each hit is
    // listed once however many pieces there are.
    auto list = [&] {
        QStringList lines;
        lines.reserve(qsizetype(hits.size()));
        for (int64_t p : hits) lines << relativeResultLine(p, text, data + p, int(text.size()));
        m_list->addItems(lines);
        hits.clear();
    };
    // Small files are scanned in one pass with no progress bar or Cancel.
    if (size < kProgressThreshold) {
        relativeScan(data, size, pattern, 0, size, hits);
        list();
        return;
    }
    // In pieces: the list fills as the search goes, and "Отмена" keeps what was found.
    m_cancelled = false;
    m_progress->setValue(0);
    m_progress->show();
    m_cancel->show();
    layOut();
    constexpr int64_t kPiece = int64_t(8) << 20;
    // Cancel ends the loop before the next piece; hits of pieces already scanned stay in the list.
    for (int64_t at = 0; at < size && !m_cancelled; at += kPiece) {
        relativeScan(data, size, pattern, at, std::min(at + kPiece, size), hits);
        list();
        // E.g. a 20 MiB file after its first 8 MiB piece shows 1000 * 8 / 20 = 400.
        m_progress->setValue(int(1000 * std::min(at + kPiece, size) / size));
        // Lets the list repaint and the Cancel click arrive between pieces; the file may change
        // here too.
        QApplication::processEvents();
        // Meanwhile the file may have been closed, reloaded or resized: its bytes are not these any more.
        if (!doc.FileLoaded() || doc.RomBuffer().constBytes() != data || doc.RomFileSize() != size) break;
    }
    // Runs after a cancel or a break too, giving the list its full height again.
    m_progress->hide();
    m_cancel->hide();
    layOut();
}

QString Tsearchresform::selectedLine() const
{
    const QListWidgetItem *item = m_list->currentItem();
    // Empty when there is no current item or it is not selected.
    return item && item->isSelected() ? item->text() : QString();
}

void Tsearchresform::GoTo()
{
    // A current item that is not selected counts as no choice, so nothing happens.
    if (!m_list->currentItem() || !m_list->currentItem()->isSelected()) return;
    QString why;
    // Gives no offset, with the reason in why, for a line it cannot read.
    const auto offset = resultLineOffset(selectedLine(), &why);
    if (!offset) {
        QMessageBox::information(this, programTitle(), why);
        return;
    }
    emit goToRequested(*offset);
}

void Tsearchresform::SaveClick()
{
    FileDialogRequest r;
    r.filter = QStringLiteral("*.rss|*.rss");
    r.defaultSuffix = QStringLiteral("rss");
    r.save = true;
    // An empty path means the dialog was cancelled.
    const QString path = askFileName(this, r);
    if (path.isEmpty()) return;
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i) lines << m_list->item(i)->text();
    QString error;
    // A failed write throws KtmError with the writer's message; the list is left as it was.
    if (!writeTextLines(path, m_session.codePage(), lines, &error)) throw KtmError(error);
}

void Tsearchresform::LoadClick()
{
    FileDialogRequest r;
    r.filter = QStringLiteral("*.rss|*.rss");
    r.defaultSuffix = QStringLiteral("rss");
    const QString path = askFileName(this, r);
    if (path.isEmpty()) return;
    const QString text = readTextFile(path, m_session.codePage());
    QStringList lines;
    // Each line of the file becomes one item of the list.
    forEachLine(text, [&lines](QStringView line) { lines << line.toString(); });
    // The old list is cleared only after the whole file has been read into lines.
    m_list->clear();
    m_list->addItems(lines);
}

void Tsearchresform::ClearClick()
{
    m_list->clear();
}

void Tsearchresform::MakeTableClick()
{
    if (!m_list->currentItem() || !m_list->currentItem()->isSelected()) return;
    const QString line = selectedLine();
    QString why;
    // The line is checked before the dialog, so a line the table cannot be made from asks for nothing.
    const auto lines = tableFromResultLine(line, m_session.sheet().ROMpos(), &why);
    if (!lines) {
        QMessageBox::information(this, programTitle(), why);
        return;
    }
    FileDialogRequest r;
    r.filter = QStringLiteral("*.tbl|*.tbl");
    r.defaultSuffix = QStringLiteral("tbl");
    r.save = true;
    const QString path = askFileName(this, r);
    if (path.isEmpty()) return;
    QString error;
    // A failed write throws KtmError, as in SaveClick.
    if (!writeTextLines(path, m_session.codePage(), *lines, &error)) throw KtmError(error);
}

} // namespace ktm
