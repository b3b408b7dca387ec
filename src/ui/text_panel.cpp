/*
 * Connects the session's text tables to the user: labels name the loaded character and tile
 * tables, and a line edit holds the string to write. Buttons and keyed menu commands extract a
 * string at the map cursor, paste it back, open, reload or close tables, and extract or replace
 * whole texts through a dialog. Commands are actions wired through guarded(), and tableMenuActions
 * and mapMenuActions hand them to menus built elsewhere. The edit and the string commands stay
 * disabled until the tables emit charTablePrepared. The write-address label is refreshed from many
 * map, document and timer signals.
 */
#include "text_panel.h"

#include "command_guard.h"
#include "core/common.h"
#include "core/tile_map.h"
#include "file_dialogs.h"
#include "menu_command.h"
#include "session/document.h"
#include "session/map_state.h"
#include "session/session.h"
#include "session/sheet_state.h"
#include "session/text_tables.h"
#include "text_transfer_dialog.h"
#include "typed_keys.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace ktm {

namespace {

FileDialogRequest tableDialog(bool save)
{
    // One request serves loading both table kinds; only the template command asks for a save
    // dialog. The filter lists description and pattern pairs separated by "|".
    FileDialogRequest r;
    r.title = save ? QStringLiteral("Создание шаблона таблици") : QStringLiteral("Загрузка таблицы");
    r.filter = QStringLiteral("Таблица (*.tbl)|*.tbl|Все файлы (*.*)|*.*");
    r.defaultSuffix = QStringLiteral("tbl");
    r.save = save;
    return r;
}

const QString kTableHelp = QStringLiteral(
    "Форматы таблиц\n\r\n\rТаблица символов:\n\r\tпервая строка - позиция карты тайлов в ROM'е;\n\r\tостальные "
    "строки - символьные обозначения каждого элемента.\n\rПример:\r\n\tH020010\n\r\t0B=shi\n\r\t0C=su\n\r\n\r"
    "Таблица тайлов:\n\r\tпервая строка - позиция карты тайлов в ROM'е;\n\r\tостальные строки - номера тайлов для "
    "каждого элемента.\n\rПример:\r\n\tH027510\n\r\t19=3F\n\r\t1A=40");

} // namespace

QString lengthLabelText(const QString &caption, int n)
{
    // The count is shown in decimal, then in upper-case hex padded to at least three digits after
    // "h0": n = 26 gives "Длина: 26 = h001A", and n = 960 gives "h03C0". Longer hex is not cut, so
    // 4096 gives "h01000".
    return caption + QString::number(n) + QStringLiteral(" = h0") +
           QString::number(n, 16).toUpper().rightJustified(3, u'0');
}

TTextPanel::TTextPanel(TSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("TextPanel"));
    m_tableName = new QLabel(QStringLiteral("Таблица:"), this);
    m_tableName->setObjectName(QStringLiteral("TBLnamel"));
    m_tableName->setGeometry(0, 0, 396, 16);
    m_tileTableName = new QLabel(QStringLiteral("Таблица тайлов:"), this);
    m_tileTableName->setObjectName(QStringLiteral("Label4"));
    m_tileTableName->setGeometry(0, 17, 396, 16);
    // Plain text keeps table paths shown literally even when they contain markup-like characters.
    for (QLabel *l : {m_tableName, m_tileTableName}) l->setTextFormat(Qt::PlainText);

    m_dataEdit = new QLineEdit(this);
    m_dataEdit->setObjectName(QStringLiteral("DataEdit"));
    m_dataEdit->setGeometry(0, 36, 396, 22);
    m_dataEdit->setMaxLength(10000);
    m_dataEdit->setEnabled(false);
    // The filter decides which keys reach the field; see eventFilter.
    m_dataEdit->installEventFilter(this);
    m_get = new QPushButton(QStringLiteral("Извлечь"), this);
    m_get->setObjectName(QStringLiteral("GetBtn"));
    m_get->setGeometry(0, 62, 80, 24);
    m_paste = new QPushButton(QStringLiteral("Вставить"), this);
    m_paste->setObjectName(QStringLiteral("PasteBtn"));
    m_paste->setGeometry(84, 62, 80, 24);
    m_spin = new QSpinBox(this);
    m_spin->setObjectName(QStringLiteral("SpinEdit1"));
    // The range is set before valueChanged is connected, so SpinEdit1Change is not called here.
    // The initial value 1 matches the starting max-length label.
    m_spin->setRange(1, 960);
    m_spin->setGeometry(172, 62, 64, 24);
    m_length = new QLabel(QStringLiteral("Длина: 0 = h0000"), this);
    m_length->setObjectName(QStringLiteral("LenLab"));
    m_length->setGeometry(0, 90, 180, 16);
    m_maxLength = new QLabel(QStringLiteral("Максимальная длина: 1 = h0001"), this);
    m_maxLength->setObjectName(QStringLiteral("MaxLenLab"));
    m_maxLength->setGeometry(184, 90, 212, 16);
    m_writeAt = new QLabel(this);
    m_writeAt->setObjectName(QStringLiteral("WriteAtLab"));
    m_writeAt->setGeometry(244, 66, 152, 16);
    m_get->setEnabled(false);
    m_paste->setEnabled(false);

    // Each command becomes a keyed action whose trigger calls the given member function through
    // guarded().
    auto command = [this](const QString &name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = menuCommand(this, name, text, key);
        connect(a, &QAction::triggered, this, guarded([this, slot] { (this->*slot)(); }));
        return a;
    };
    m_template = command(QStringLiteral("CreateTableTemplate"), QStringLiteral("Создать шаблон таблицы..."),
                         QKeySequence(Qt::CTRL | Qt::Key_M), &TTextPanel::CreateTableTemplateClick);
    // Its key, Ctrl+O, belongs to the "Файл" menu's open command.
    m_openTable = command(QStringLiteral("OpenThingyTable"), QStringLiteral("Открыть таблицу..."), QKeySequence(),
                          &TTextPanel::OpenThingyTableClick);
    m_reloadTable = command(QStringLiteral("ReloadThingyTable"), QStringLiteral("Перезагрузить таблицу"),
                            QKeySequence(Qt::Key_F12), &TTextPanel::ReloadThingyTableClick);
    m_openTiles = command(QStringLiteral("OpenTileTable"), QStringLiteral("Открыть таблицу тайлов..."),
                          QKeySequence(Qt::CTRL | Qt::Key_B), &TTextPanel::OpenTileTableClick);
    m_reloadTiles = command(QStringLiteral("ReloadTileTable"), QStringLiteral("Перезагрузить таблицу тайлов"),
                            QKeySequence(Qt::Key_F11), &TTextPanel::ReloadTileTableClick);
    m_closeTiles = command(QStringLiteral("CloseTileTable"), QStringLiteral("Закрыть таблицу тайлов"),
                           QKeySequence(Qt::CTRL | Qt::Key_K), &TTextPanel::CloseTileTableClick);
    m_extractString = command(QStringLiteral("ExtractString"), QStringLiteral("Извлечь строку"),
                              QKeySequence(Qt::Key_F5), &TTextPanel::GetBtnClick);
    m_pasteString = command(QStringLiteral("PasteString"), QStringLiteral("Вставить строку"),
                            QKeySequence(Qt::Key_Insert), &TTextPanel::PasteBtnClick);
    m_extractText = command(QStringLiteral("ExtractText"), QStringLiteral("Извлечь текст..."),
                            QKeySequence(Qt::Key_F4), &TTextPanel::ExtractTextClick);
    m_replaceText = command(QStringLiteral("ReplaceText"), QStringLiteral("Заменить текст..."),
                            QKeySequence(Qt::CTRL | Qt::Key_F4), &TTextPanel::ReplaceTextClick);
    // Built without the helper because it must be checkable, and its handler is connected
    // directly, without guarded().
    m_lCnt = menuCommand(this, QStringLiteral("LCnt"), QStringLiteral("Посимвольный подсчет длины строки"),
                         QKeySequence(Qt::Key_F9));
    m_lCnt->setCheckable(true);
    // The check mark toggles first (Qt does that), then the count follows.
    connect(m_lCnt, &QAction::triggered, this, &TTextPanel::LCntClick);
    m_help = command(QStringLiteral("ShowTableHelp"), QStringLiteral("Форматы таблиц..."),
                     QKeySequence(Qt::SHIFT | Qt::Key_F1), &TTextPanel::ShowTableHelpClick);
    // These stay disabled until they apply. Reload and close are enabled when their table is
    // opened, the string commands when the tables are prepared, and text extract and replace when
    // a character table is opened with a file loaded.
    for (QAction *a : {m_reloadTable, m_reloadTiles, m_closeTiles, m_extractString, m_pasteString, m_extractText,
                       m_replaceText})
        a->setEnabled(false);

    connect(m_get, &QPushButton::clicked, this, guarded([this] { GetBtnClick(); }));
    connect(m_paste, &QPushButton::clicked, this, guarded([this] { PasteBtnClick(); }));
    // The shown length is recomputed on every change to the edit, including the one made by
    // GetBtnClick.
    connect(m_dataEdit, &QLineEdit::textChanged, this, &TTextPanel::updateLength);
    connect(m_spin, &QSpinBox::valueChanged, this, &TTextPanel::SpinEdit1Change);
    connect(&session.textTables(), &TTextTables::charTablePrepared, this, &TTextPanel::prepared);
    // Where Enter writes: kept current with every move of the map and its cursor (the heartbeat
    // catches the moves that redraw nothing).
    TMapState &maps = session.maps();
    for (auto signal : {&TMapState::drawRequested, &TMapState::activeMapChanged, &TMapState::scrollRangeRequested})
        connect(&maps, signal, this, &TTextPanel::updateWriteAddress);
    connect(&maps, &TMapState::romMapMoved, this, &TTextPanel::updateWriteAddress);
    connect(&maps, &TMapState::entrySelected, this, &TTextPanel::updateWriteAddress);
    connect(&session.textTables(), &TTextTables::mapWritten, this, &TTextPanel::updateWriteAddress);
    connect(&session.heartbeat(), &QTimer::timeout, this, &TTextPanel::updateWriteAddress);
    connect(&session.document(), &TDocument::fileOpened, this, &TTextPanel::updateWriteAddress);
    connect(&session.document(), &TDocument::fileClosed, this, &TTextPanel::updateWriteAddress);
    // Sets the label once at start-up; it stays empty until a file is loaded and the tables are
    // prepared.
    updateWriteAddress();
}

void TTextPanel::updateWriteAddress()
{
    const TTextTables &text = m_session.textTables();
    // -1 means nothing to show. Otherwise the address is printed as eight upper-case hex digits,
    // so 0x1A2B reads "Запись в h00001A2B".
    const int64_t at = m_session.document().FileLoaded() && text.prepared() ? text.writeAddress() : -1;
    const QString shown =
        at < 0 ? QString() : tr("Запись в h%1").arg(QString::number(at, 16).toUpper().rightJustified(8, u'0'));
    // Setting the text only when it differs avoids touching the label on each heartbeat tick when
    // nothing moved.
    if (m_writeAt->text() != shown) m_writeAt->setText(shown);
}

QList<QAction *> TTextPanel::tableMenuActions() const
{
    // The null entry sits between the character-table and tile-table commands, so callers must
    // expect it.
    return {m_template, m_openTable, m_reloadTable, nullptr, m_openTiles, m_reloadTiles, m_closeTiles};
}

QList<QAction *> TTextPanel::mapMenuActions() const
{
    return {m_extractString, m_pasteString, m_extractText, m_replaceText};
}

void TTextPanel::prepared()
{
    // Enables the field, the two buttons and the string commands, and clears any old text. Text
    // extract and replace are enabled in OpenThingyTableClick, not here.
    m_dataEdit->setEnabled(true);
    m_dataEdit->clear();
    for (QWidget *w : {static_cast<QWidget *>(m_get), static_cast<QWidget *>(m_paste)}) w->setEnabled(true);
    m_extractString->setEnabled(true);
    m_pasteString->setEnabled(true);
    updateWriteAddress();
}

void TTextPanel::updateLength()
{
    // The count comes from the text tables, so it follows the per-character mode set in LCntClick.
    m_length->setText(lengthLabelText(QStringLiteral("Длина: "),
                                      m_session.textTables().shownLength(m_dataEdit->text())));
}

void TTextPanel::SpinEdit1Change(int value)
{
    // The value is within 1..960 by the spin box range; the tables get it first, then the label
    // shows it in decimal and hex.
    m_session.textTables().setMaxStringLength(value);
    m_maxLength->setText(lengthLabelText(QStringLiteral("Максимальная длина: "), value));
}

void TTextPanel::LCntClick()
{
    // Pushes the new mode to the tables, then recounts the current text under it.
    m_session.textTables().setPerCharacter(m_lCnt->isChecked());
    updateLength();
}

bool TTextPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dataEdit && event->type() == QEvent::ShortcutOverride) {
        // The field takes no Ctrl or Alt keys of its own (its undo, clipboard and selection keys
        // included): the program's commands (Ctrl+Z, Ctrl+F4...) work while it has the focus.
        if (static_cast<QKeyEvent *>(event)->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            event->ignore();
            return true;
        }
    }
    if (watched == m_dataEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const TTextTables &text = m_session.textTables();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter is consumed even when the tables are not prepared, so the field never sees it;
            // when they are prepared it pastes through the same guard as the commands.
            if (text.prepared()) runGuarded([this] { PasteBtnClick(); });
            return true;
        }
        // Ctrl and Alt keys that no command took are not the field's either (its clipboard keys
        // included).
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return true;
        // Typed characters must be characters of the table; Backspace, Delete, the arrows, Home and
        // End type none and always reach the field.
        const QString typed = typedText(key);
        // A key whose text holds several characters is refused if any one of them is outside the
        // table. Before the tables are prepared, every character key is refused.
        for (QChar c : typed)
            if (!text.prepared() || !text.charTable().inCharSet(c.unicode())) return true;
        // Returning false passes the allowed key on to the line edit.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void TTextPanel::CreateTableTemplateClick()
{
    const QString path = askFileName(window(), tableDialog(true));
    // An empty path means the dialog was cancelled, and nothing is written. Otherwise the sheet's
    // current ROM position goes to the template writer.
    if (path.isEmpty()) return;
    m_session.textTables().writeTemplate(path, m_session.sheet().ROMpos());
}

void TTextPanel::OpenThingyTableClick()
{
    const QString path = askFileName(window(), tableDialog(false));
    if (path.isEmpty()) return;
    TTextTables &text = m_session.textTables();
    // The load returns the sheet position read from the table. The label, the line reports, the
    // reload command and the charTableOpened signal follow whether or not a file is loaded. Moving
    // the sheet, preparing the edit and enabling text extract and replace happen only with a file
    // loaded, so opening a table first leaves those two commands disabled.
    const int32_t position = text.LoadCharTable(path);
    m_tableName->setText(QStringLiteral("Таблица: ") + path);
    reportSkippedLines();
    m_reloadTable->setEnabled(true);
    emit charTableOpened();
    if (m_session.document().FileLoaded()) {
        emit sheetPositionRequested(position);
        text.InitDataEdit();
        m_extractText->setEnabled(true);
        m_replaceText->setEnabled(true);
    }
}

void TTextPanel::ReloadThingyTableClick()
{
    TTextTables &text = m_session.textTables();
    // Does nothing when no character table is loaded. Otherwise it repeats the open steps, but
    // neither emits charTableOpened nor changes which commands are enabled.
    if (!text.CharTableLoaded()) return;
    const int32_t position = text.ReloadCharTable();
    m_tableName->setText(QStringLiteral("Таблица: ") + text.CharTableFileName());
    reportSkippedLines();
    if (m_session.document().FileLoaded()) {
        emit sheetPositionRequested(position);
        text.InitDataEdit();
    }
}

void TTextPanel::reportSkippedLines()
{
    // Two separate notices follow: one for lines in the wrong format, then one for lines whose
    // text exceeds kMaxEntryText. Each appears only when its list is non-empty, with %n taking the
    // plural form for the count.
    const QList<int> &malformed = m_session.textTables().charTable().malformedLines();
    if (!malformed.isEmpty()) {
        QStringList numbers;
        for (int n : malformed) numbers.append(QString::number(n));
        QMessageBox::information(window(), programTitle(),
                                 tr("Пропущено строк таблицы, записанных не по формату: %n. Номера строк: %1.",
                                    nullptr, int(malformed.size()))
                                     .arg(numbers.join(QStringLiteral(", "))));
    }
    const QList<int> &skipped = m_session.textTables().charTable().skippedLongLines();
    if (skipped.isEmpty()) return;
    QStringList numbers;
    for (int n : skipped) numbers.append(QString::number(n));
    QMessageBox::information(window(), programTitle(),
                             tr("Пропущено строк таблицы: %n (их текст длиннее %1 символов). Номера строк: %2.", nullptr,
                                int(skipped.size()))
                                 .arg(TCharTable::kMaxEntryText)
                                 .arg(numbers.join(QStringLiteral(", "))));
}

void TTextPanel::bankFromCursorByte()
{
    TMapState &maps = m_session.maps();
    // The bank is the ROM byte under the cursor: with the ROM map at 0x20000 and the active map's
    // CDPos at 5, the byte at 0x20005 is used.
    m_session.sheet().setBank(
        m_session.document().RomBuffer().byteAt(maps.RomMap().Position() + maps.ActiveMap().CDPos()));
}

void TTextPanel::OpenTileTableClick()
{
    const QString path = askFileName(window(), tableDialog(false));
    if (path.isEmpty()) return;
    TTextTables &text = m_session.textTables();
    // Unlike reload and close, opening takes the bank from the ROM map's Index() rather than from
    // the byte under the cursor.
    const int32_t position = text.OpenTileTable(path);
    m_tileTableName->setText(QStringLiteral("Таблица тайлов: ") + path);
    m_reloadTiles->setEnabled(true);
    m_closeTiles->setEnabled(true);
    if (m_session.document().FileLoaded()) {
        emit sheetPositionRequested(position);
        m_session.maps().DataMapDraw();
        m_session.sheet().setBank(m_session.maps().RomMap().Index());
    }
}

void TTextPanel::ReloadTileTableClick()
{
    TTextTables &text = m_session.textTables();
    int32_t position = 0;
    // Written returns with nothing touched, and FormatError only shows its message. Loaded goes on
    // to relabel, move the sheet, redraw, and take the bank from the cursor byte.
    switch (text.ReloadTileTable(position)) {
    case TTextTables::Reload::Written:
        return;
    case TTextTables::Reload::FormatError:
        QMessageBox::information(window(), programTitle(), QStringLiteral("Неверный формат файла!!!"));
        return;
    case TTextTables::Reload::Loaded:
        break;
    }
    m_tileTableName->setText(QStringLiteral("Таблица тайлов: ") + text.TileTableFileName());
    if (m_session.document().FileLoaded()) {
        emit sheetPositionRequested(position);
        m_session.maps().DataMapDraw();
        bankFromCursorByte();
    }
}

void TTextPanel::CloseTileTableClick()
{
    // Closes without checking that a tile table is open. The label goes back to its bare caption,
    // and close and reload are disabled until the next open.
    m_session.textTables().CloseTileTable();
    m_tileTableName->setText(QStringLiteral("Таблица тайлов:"));
    m_closeTiles->setEnabled(false);
    m_reloadTiles->setEnabled(false);
    if (m_session.document().FileLoaded()) {
        m_session.maps().DataMapDraw();
        bankFromCursorByte();
    }
}

void TTextPanel::GetBtnClick()
{
    if (!m_session.textTables().prepared() || !m_session.document().FileLoaded()) return;
    // Setting the text fires textChanged, so the length label follows the extracted string.
    m_dataEdit->setText(m_session.textTables().GetString());
    m_session.maps().DataMapDraw(); // the cursor moved on
}

void TTextPanel::PasteBtnClick()
{
    if (!m_session.textTables().prepared() || !m_session.document().FileLoaded()) return;
    // The whole field text is written; the redraw shows the changed data and the cursor's new
    // place.
    m_session.textTables().PasteString(m_dataEdit->text());
    m_session.maps().DataMapDraw();
}

void TTextPanel::ShowTableHelpClick()
{
    QMessageBox::information(window(), programTitle(), kTableHelp);
}

void TTextPanel::ExtractTextClick()
{
    // Needs a loaded file, prepared tables and a dialog; if any is missing, the command does
    // nothing.
    if (!m_session.document().FileLoaded() || !m_session.textTables().prepared() || !m_dialog) return;
    m_dialog->prepare(true);
    m_dialog->exec();
    if (!m_dialog->ok()) return;
    int64_t count = 0;
    // The count of extracted bytes is reported only on success; a failure shows a generic error.
    if (!m_session.textTables().extractText(m_dialog->fileName(), count)) {
        QMessageBox::information(window(), programTitle(), QStringLiteral("Ошибка!!!"));
        return;
    }
    QMessageBox::information(window(), programTitle(),
                             QStringLiteral("Извлечено ") + QString::number(count) + QStringLiteral(" байт."));
}

void TTextPanel::ReplaceTextClick()
{
    if (!m_session.document().FileLoaded() || !m_session.textTables().prepared() || !m_dialog) return;
    m_dialog->prepare(false);
    m_dialog->exec();
    if (!m_dialog->ok()) return;
    const TTextTables::InsertResult r = m_session.textTables().insertText(m_dialog->fileName(), m_dialog->wholeText());
    // The message from the tables is shown either way, as a warning when nothing was written.
    if (r.written)
        QMessageBox::information(window(), programTitle(), r.message);
    else
        QMessageBox::warning(window(), programTitle(), r.message);
}

} // namespace ktm
