/*
 * Builds the fixed-layout search dialog: three rows each with a radio button and a field (hex,
 * relative, table), an interval spin box and the "Найти"/"Отмена" buttons, and filters what
 * reaches the fields. An event filter on the fields ties focus and clicks to the radio buttons,
 * makes Enter confirm, and keeps the hex field to capital hex digits and the table field to
 * characters of the session's character table; the textEdited handlers repair pasted text by the
 * same rules. confirm sets m_confirmed before accepting and showEvent clears it, so
 * SearchConfirmed tells whether the last exec ended through confirmation. kind and the text
 * getters are read after exec returns.
 */
#include "search_form.h"

#include "session/session.h"
#include "session/text_tables.h"
#include "text/char_table.h"
#include "typed_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>

namespace ktm {

namespace {

// Capitals only: lower-case letters are turned into capitals in eventFilter before they reach the
// field.
bool isHexDigitChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

} // namespace

TSearchForm::TSearchForm(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("SearchForm"));
    setWindowTitle(QStringLiteral("Поиск"));
    // Fixed size, since every child below is placed with absolute geometry and no layout.
    setFixedSize(330, 200);

    auto label = [this](const QString &text, int y) {
        auto *l = new QLabel(text, this);
        l->setGeometry(28, y, 290, 16);
        return l;
    };
    label(QStringLiteral("Hex-поиск"), 6)->setObjectName(QStringLiteral("hexfl"));
    m_f1 = new QRadioButton(this);
    m_f1->setObjectName(QStringLiteral("f1"));
    m_f1->setGeometry(6, 24, 18, 22);
    m_hex = new QLineEdit(this);
    m_hex->setObjectName(QStringLiteral("hexfed"));
    m_hex->setGeometry(28, 24, 294, 22);
    label(QStringLiteral("Поиск текста Relative"), 52)->setObjectName(QStringLiteral("rsl"));
    m_f2 = new QRadioButton(this);
    m_f2->setObjectName(QStringLiteral("f2"));
    m_f2->setGeometry(6, 70, 18, 22);
    m_relative = new QLineEdit(this);
    m_relative->setObjectName(QStringLiteral("tfed"));
    m_relative->setGeometry(28, 70, 294, 22);
    label(QStringLiteral("Поиск текста"), 98)->setObjectName(QStringLiteral("tfl"));
    m_f3 = new QRadioButton(this);
    m_f3->setObjectName(QStringLiteral("f3"));
    m_f3->setGeometry(6, 116, 18, 22);
    m_table = new QLineEdit(this);
    m_table->setObjectName(QStringLiteral("ntsed"));
    m_table->setGeometry(28, 116, 294, 22);
    // The table row stays disabled until enableTableSearch runs, here or once a character table is
    // opened.
    m_f3->setEnabled(false);
    m_table->setEnabled(false);
    // The hex search is chosen when the dialog first opens.
    m_f1->setChecked(true);

    auto *intLab = new QLabel(QStringLiteral("Интервал:"), this);
    intLab->setObjectName(QStringLiteral("intLab"));
    intLab->setGeometry(8, 170, 70, 20);
    m_interval = new QSpinBox(this);
    m_interval->setObjectName(QStringLiteral("intervalspin"));
    // The range has no negatives, and eventFilter also swallows the minus key in the box.
    m_interval->setRange(0, 15);
    m_interval->setGeometry(78, 168, 50, 24);
    m_find = new QPushButton(QStringLiteral("Найти"), this);
    m_find->setObjectName(QStringLiteral("FindBtn"));
    m_find->setGeometry(160, 166, 76, 26);
    // The default button, so Enter outside the text fields presses "Найти".
    m_find->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("CnBtn"));
    m_cancel->setGeometry(244, 166, 76, 26);

    // The filter on these four editors drives the radio buttons and the key rules in eventFilter.
    for (QWidget *w : {static_cast<QWidget *>(m_hex), static_cast<QWidget *>(m_relative),
                       static_cast<QWidget *>(m_table), static_cast<QWidget *>(m_interval)})
        w->installEventFilter(this);
    connect(m_find, &QPushButton::clicked, this, &TSearchForm::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A radio button focuses its field.
    connect(m_f1, &QRadioButton::clicked, m_hex, [this] { m_hex->setFocus(); });
    connect(m_f2, &QRadioButton::clicked, m_relative, [this] { m_relative->setFocus(); });
    connect(m_f3, &QRadioButton::clicked, m_table, [this] { m_table->setFocus(); });
    // Pasted text: the hex field keeps only hex digits (others become "0"), the table field only
    // characters of the table (others become "A").
    connect(m_hex, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited is emitted for user edits only, not for setText, so replacing the text here
        // does not call this handler again.
        QString t = text;
        for (QChar &c : t)
            if (!isHexDigitChar(c)) c = u'0';
        if (t != text) {
            // setText puts the cursor at the end, so its place is saved and restored.
            const int at = m_hex->cursorPosition();
            m_hex->setText(t);
            m_hex->setCursorPosition(at);
        }
    });
    connect(m_table, &QLineEdit::textEdited, this, [this](const QString &text) {
        const TCharTable &table = m_session.textTables().charTable();
        QString t = text;
        for (QChar &c : t)
            if (!table.prepared() || !table.inCharSet(c.unicode())) c = u'A';
        if (t != text) {
            const int at = m_table->cursorPosition();
            m_table->setText(t);
            m_table->setCursorPosition(at);
        }
    });
    // A table already loaded when the dialog is made enables its row at once.
    if (session.textTables().CharTableLoaded()) enableTableSearch();
}

void TSearchForm::enableTableSearch()
{
    m_f3->setEnabled(true);
    m_table->setEnabled(true);
}

TSearchForm::Kind TSearchForm::kind() const
{
    // Relative wins over Table; with neither checked the search is Hex.
    return m_f2->isChecked() ? Kind::Relative : m_f3->isChecked() ? Kind::Table : Kind::Hex;
}

QString TSearchForm::hexText() const { return m_hex->text(); }
QString TSearchForm::relativeText() const { return m_relative->text(); }
QString TSearchForm::tableText() const { return m_table->text(); }

void TSearchForm::confirm()
{
    // Set before accept, so the flag is already true when exec returns.
    m_confirmed = true;
    accept();
}

void TSearchForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Cleared on every show, so a dialog closed by "Отмена", Esc or the close button reads as not
    // confirmed.
    m_confirmed = false;
    // The table field is not focused here even when its row is checked.
    if (m_f1->isChecked())
        m_hex->setFocus();
    else if (m_f2->isChecked())
        m_relative->setFocus();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TSearchForm::eventFilter(QObject *watched, QEvent *event)
{
    // Entering or clicking a field chooses its search (the table field only while it is enabled).
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        if (watched == m_hex) m_f1->setChecked(true);
        if (watched == m_relative) m_f2->setChecked(true);
        if (watched == m_table && m_table->isEnabled()) m_f3->setChecked(true);
    }
    // Focus and click events are not consumed, so the fields still get focus and the cursor after
    // the radio button changes.
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // In the spin box only the minus key is swallowed; every other key, Enter too, passes on.
    if (watched == m_interval) return key->key() == Qt::Key_Minus; // no negative intervals
    // Consuming Enter keeps the field from handling it; confirm accepts the dialog.
    if (enter && (watched == m_hex || watched == m_relative || watched == m_table)) {
        confirm();
        return true;
    }
    // Only typed characters are judged: Backspace, Delete, the arrows, Home, End and the clipboard
    // keys reach the fields.
    const QString typed = typedText(key);
    // Keys that type nothing pass through unchanged.
    if (typed.isEmpty()) return false;
    if (watched == m_hex) {
        const QString upper = typed.toUpper();
        for (QChar c : upper)
            if (!isHexDigitChar(c)) return true;
        if (upper != typed) {
            // Letters are typed as capitals.
            QKeyEvent capital(QEvent::KeyPress, key->key(), key->modifiers(), upper);
            // sendEvent passes through this filter again; the text is then already capital, so the
            // event reaches the field, which inserts the capital.
            QCoreApplication::sendEvent(m_hex, &capital);
            return true;
        }
        return false;
    }
    // The relative field gets no check, so it accepts any typed text.
    if (watched == m_table) {
        const TCharTable &table = m_session.textTables().charTable();
        for (QChar c : typed)
            if (!table.prepared() || !table.inCharSet(c.unicode())) return true;
    }
    return false;
}

} // namespace ktm
