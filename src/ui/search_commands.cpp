/*
 * Connects the three search menu actions to the search dialog, the results window and a byte
 * search over the loaded file. SearchItemClick reads the dialog's choice: hex and table texts
 * become byte patterns for search, which runs findWrapping and emits hitFound with the offset
 * found; a relative text goes to the results window instead. The last pattern and the offset of
 * its last hit are kept so FindNextClick can go on one byte after that hit; both are cleared when
 * the file closes. The search actions are enabled only while a file is loaded.
 */
#include "search_commands.h"

#include "command_guard.h"
#include "core/common.h"
#include "core/tile_map.h"
#include "menu_command.h"
#include "search_form.h"
#include "search_results.h"
#include "session/document.h"
#include "session/map_state.h"
#include "session/session.h"
#include "session/text_tables.h"
#include "text/byte_search.h"
#include "text/search_results.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>

namespace ktm {

// The QObject parent is dialogParent, so this object is destroyed with that widget.
TSearchCommands::TSearchCommands(TSession &session, TSearchForm &form, Tsearchresform &results, QWidget *dialogParent)
    : QObject(dialogParent), m_session(session), m_form(form), m_results(results), m_dialogParent(dialogParent)
{
    m_search = menuCommand(this, QStringLiteral("SearchItem"), QStringLiteral("Поиск..."),
                           QKeySequence(Qt::CTRL | Qt::Key_F));
    m_findNext = menuCommand(this, QStringLiteral("FindNext"), QStringLiteral("Найти далее"), QKeySequence(Qt::Key_F3));
    m_showResults = menuCommand(this, QStringLiteral("ShowSearchResults"),
                                QStringLiteral("Посмотреть результаты поиска..."), QKeySequence(Qt::CTRL | Qt::Key_F11));
    connect(m_search, &QAction::triggered, this, guarded([this] { SearchItemClick(); }));
    connect(m_findNext, &QAction::triggered, this, guarded([this] { FindNextClick(); }));
    // Showing the results window is not tied to a loaded file; updateEnabled never disables this
    // action.
    connect(m_showResults, &QAction::triggered, this, [this] {
        m_results.show();
        m_results.raise();
        m_results.activateWindow();
    });
    connect(&session.document(), &TDocument::fileOpened, this, &TSearchCommands::updateEnabled);
    connect(&session.document(), &TDocument::fileClosed, this, &TSearchCommands::updateEnabled);
    // Sets the starting enabled state, since a file may already be open when the commands are
    // made.
    updateEnabled();
}

void TSearchCommands::updateEnabled()
{
    const bool loaded = m_session.document().FileLoaded();
    m_search->setEnabled(loaded);
    m_findNext->setEnabled(loaded);
    if (!loaded) {
        // Forgetting the pattern makes F3 do nothing after a close until a new search is run.
        m_lastPattern.clear();
        m_lastHit = -1;
    }
}

void TSearchCommands::SearchItemClick()
{
    if (!m_session.document().FileLoaded()) return;
    // Modal; SearchConfirmed is false unless this run ended through "Найти" or Enter, because the
    // dialog clears it on every show.
    m_form.exec();
    if (!m_form.SearchConfirmed()) return;
    const TMap &map = m_session.maps().RomMap();
    // The byte under the tile map's cursor, e.g. Position 0x1000 and CDPos 0x20 start the search
    // at 0x1020.
    const int64_t cursor = map.Position() + map.CDPos();
    switch (m_form.kind()) {
    case TSearchForm::Kind::Hex:
        // An empty hex field starts no search.
        if (!m_form.hexText().isEmpty()) search(hexSearchPattern(m_form.hexText()), cursor);
        break;
    case TSearchForm::Kind::Relative:
        // A relative text of fewer than two characters starts nothing.
        if (m_form.relativeText().size() >= 2) m_results.runRelativeSearch(m_form.relativeText());
        break;
    case TSearchForm::Kind::Table: {
        if (m_form.tableText().isEmpty()) break;
        const TTextTables &text = m_session.textTables();
        QString why;
        // Gives no pattern, with the reason in why, when the text cannot be turned into codes of
        // the table.
        const auto pattern = tableSearchPattern(m_form.tableText(), text.charTable(), text.perCharacter(), &why);
        if (!pattern) {
            QMessageBox::information(m_dialogParent, programTitle(), why);
            break;
        }
        if (pattern->isEmpty()) {
            // No character of the text stands for a code: there is nothing to look for.
            QMessageBox::information(m_dialogParent, programTitle(),
                                     tr("Не нашёл!!!") + u'\n' + tr("Ни один символ текста не записан в таблице."));
            break;
        }
        search(*pattern, cursor);
        break;
    }
    }
}

void TSearchCommands::FindNextClick()
{
    if (!m_session.document().FileLoaded() || m_lastPattern.isEmpty()) return;
    // Starts one byte after the last recorded hit, so a hit overlapping the previous one is found
    // too.
    search(m_lastPattern, m_lastHit + 1);
}

void TSearchCommands::search(const QByteArray &pattern, int64_t start)
{
    // Stored before searching, so F3 repeats the pattern even after "not found" or a cancel.
    m_lastPattern = pattern;
    const int64_t hit = findWrapping(pattern, start);
    // A cancel shows no message and keeps the previous hit offset.
    if (hit == -2) return; // cancelled
    if (hit < 0) {
        QMessageBox::information(m_dialogParent, programTitle(), QStringLiteral("Не нашёл!!!"));
        return;
    }
    // Only a real hit moves the point F3 resumes from.
    m_lastHit = hit;
    emit hitFound(hit);
}

int64_t TSearchCommands::findWrapping(const QByteArray &pattern, int64_t start)
{
    TDocument &doc = m_session.document();
    const int64_t size = doc.RomFileSize();
    const uint8_t *data = doc.RomBuffer().constBytes();
    const auto *p = reinterpret_cast<const uint8_t *>(pattern.constData());
    const int64_t n = pattern.size();
    // A start at or past the end makes the first range empty and the second the whole file; e.g. a
    // pattern at 0x10 with start 0x20 is missed by [0x20, size) and found in [0, 0x20).
    start = std::clamp<int64_t>(start, 0, size);
    // From the start to the end of the file, then from its beginning up to the start.
    const std::pair<int64_t, int64_t> ranges[] = {{start, size}, {0, start}};
    // Small files are searched in one call per range, with no progress box.
    if (size < Tsearchresform::kProgressThreshold) {
        for (const auto &[from, to] : ranges)
            if (const int64_t hit = findBytes(data, size, p, n, from, to); hit >= 0) return hit;
        return -1;
    }
    QProgressDialog progress(QStringLiteral("Поиск..."), QStringLiteral("Отмена"), 0, 1000, m_dialogParent);
    progress.setWindowTitle(programTitle());
    progress.setWindowModality(Qt::WindowModal);
    // The box appears only when the search takes longer than 300 ms.
    progress.setMinimumDuration(300);
    constexpr int64_t kPiece = int64_t(8) << 20;
    int64_t done = 0;
    for (const auto &[from, to] : ranges)
        for (int64_t at = from; at < to; at += kPiece) {
            if (const int64_t hit = findBytes(data, size, p, n, at, std::min(at + kPiece, to)); hit >= 0) return hit;
            // The two ranges together add up to size, so done runs to the whole file; e.g. 8 MiB
            // done of 128 MiB shows 1000 * 8 / 128 = 62.
            done += std::min(kPiece, to - at);
            progress.setValue(int(1000 * done / std::max<int64_t>(size, 1)));
            // Lets the box repaint and register a Cancel click between pieces.
            QApplication::processEvents();
            if (progress.wasCanceled()) return -2;
        }
    return -1;
}

} // namespace ktm
