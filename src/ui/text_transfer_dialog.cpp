// The position dialog of text extraction and replacement.
#include "text_transfer_dialog.h"

#include "core/common.h"
#include "core/tile_map.h"
#include "file_dialogs.h"
#include "session/map_state.h"
#include "session/session.h"
#include "session/text_tables.h"
#include "text/char_table.h"
#include "typed_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace ktm {

// The dialog is built once and reused: the caller runs prepare before each showing, then reads
// ok(), fileName(), dmp() and wholeText() once it closes.
Tcrtransform::Tcrtransform(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("Tcrtransform"));
    setWindowTitle(programTitle());
    setFixedSize(300, 150);

    m_startLabel = new QLabel(QStringLiteral("Позиция начала текста:"), this);
    m_startLabel->setGeometry(8, 6, 284, 16);
    m_start = new QLineEdit(this);
    m_start->setObjectName(QStringLiteral("LabeledEdit1"));
    m_start->setGeometry(8, 24, 140, 22);
    m_startLabel->setBuddy(m_start);
    m_whole = new QRadioButton(QStringLiteral("Заменить весь текст"), this);
    m_whole->setObjectName(QStringLiteral("RadioButton1"));
    m_whole->setGeometry(8, 52, 284, 20);
    m_whole->setChecked(true);
    m_upTo = new QRadioButton(QStringLiteral("Заменить текст до этой позиции:"), this);
    m_upTo->setObjectName(QStringLiteral("RadioButton2"));
    m_upTo->setGeometry(8, 72, 284, 20);
    m_endLabel = new QLabel(QStringLiteral("Позиция окончания текста:"), this);
    m_endLabel->setObjectName(QStringLiteral("Label1"));
    // This label sits almost where m_upTo sits (y 74 against 72), and prepare shows only one of
    // the two, so the end field is headed by the label for an extraction and by the radio button
    // for a replacement.
    m_endLabel->setGeometry(8, 74, 284, 16);
    m_end = new QLineEdit(this);
    m_end->setObjectName(QStringLiteral("Edit1"));
    m_end->setGeometry(8, 94, 140, 22);
    m_endLabel->setBuddy(m_end);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("Button1"));
    m_okButton->setGeometry(130, 122, 76, 24);
    m_okButton->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("Button2"));
    m_cancel->setGeometry(214, 122, 76, 24);
    // Both position fields pass their key presses through eventFilter, which limits what can be
    // typed into them.
    for (QLineEdit *e : {m_start, m_end}) e->installEventFilter(this);

    connect(m_okButton, &QPushButton::clicked, this, &Tcrtransform::Button1Click);
    // Cancel clears m_ok before rejecting, so the caller sees that no file was chosen.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_ok = false;
        reject();
    });
    // A new dialog starts in extraction mode.
    prepare(true);
}

void Tcrtransform::prepare(bool extraction)
{
    m_dmp = extraction;
    setWindowTitle(extraction ? QStringLiteral("Извлечь текст") : QStringLiteral("Заменить текст"));
    // Each prepare resets the choice to the whole text, so an earlier "up to this position" choice
    // does not carry into the next showing.
    m_whole->setChecked(true);
    m_whole->setVisible(!extraction);
    m_upTo->setVisible(!extraction);
    m_endLabel->setVisible(extraction);
    m_upTo->move(8, 72);
    m_endLabel->move(8, 74);
}

bool Tcrtransform::wholeText() const
{
    return m_whole->isChecked();
}

void Tcrtransform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_ok is cleared on every showing, so closing the window any way other than OK leaves ok()
    // false.
    m_ok = false;
    const TMap &map = m_session.maps().RomMap();
    // Both fields start at the ROM map's position plus its cursor offset, written as "h" and at
    // least 8 upper-case hex digits; e.g. Position 0x1000 plus CDPos 0x20 gives "h00001020".
    const QString at = QStringLiteral("h") + QString::number(map.Position() + map.CDPos(), 16).toUpper().rightJustified(8, u'0');
    m_start->setText(at);
    m_end->setText(at);
    m_start->setFocus();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool Tcrtransform::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_start || watched == m_end) && event->type() == QEvent::KeyPress) {
        // Typed characters: digits, hex letters and "H" only. Keys that type nothing (Backspace,
        // Delete, the arrows, Home, End, the clipboard keys; Enter and Escape reach the dialog's
        // buttons) always pass.
        for (QChar c : typedText(static_cast<QKeyEvent *>(event))) {
            c = c.toUpper();
            // Returning true swallows the key press. Characters are compared upper-cased, so "f"
            // is accepted and "g" is dropped.
            if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || c == u'H')) return true;
        }
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

bool Tcrtransform::parsePosition(const QString &text, int64_t &value)
{
    const QString t = text.toUpper();
    if (t.isEmpty()) {
        value = 0;
        return true;
    }
    if (t.startsWith(u'H')) {
        // A lone "H" has no digits and is rejected rather than read as 0.
        if (t.size() < 2) return false;
        bool error = false;
        value = HexToInt(QStringView(t).mid(1), error);
        return !error;
    }
    bool ok = false;
    // Decimal text goes through toInt, so a value outside int's range fails the parse.
    value = t.toInt(&ok, 10);
    return ok;
}

void Tcrtransform::Button1Click()
{
    int64_t start = 0, end = 0;
    // Both fields are parsed before anything changes; the first bad one shows the message and
    // leaves the text tables untouched.
    for (auto [edit, target] : {std::pair{m_start, &start}, std::pair{m_end, &end}}) {
        if (!parsePosition(edit->text(), *target)) {
            QMessageBox::information(this, programTitle(), QStringLiteral("Неправильно введено число!!!"));
            return;
        }
    }
    TTextTables &text = m_session.textTables();
    // The positions are stored before the file is asked for, so they stay set even if the file
    // dialog is then cancelled.
    text.TextStart = start;
    text.TextEnd = end;
    FileDialogRequest request;
    request.filter = QStringLiteral("Text|*.txt");
    request.defaultSuffix = QStringLiteral("txt");
    // An extraction asks for a file name to save under, a replacement for an existing file to
    // open.
    request.save = m_dmp;
    // The suggested name uses the start field's text as typed, e.g. "dump_h00001020.txt".
    request.fileName = QStringLiteral("dump_") + m_start->text() + QStringLiteral(".txt");
    const QString path = askFileName(this, request);
    if (path.isEmpty()) return; // the position dialog stays open
    m_fileName = path;
    m_ok = true;
    accept();
}

} // namespace ktm
