// The address input dialog shared by every go-to command.
#include "address_input.h"

#include "session/session.h"
#include "session/histories.h"
#include "core/address_text.h"
#include "core/common.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace ktm {

TInputForm::TInputForm(TSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("TInputForm"));
    setWindowTitle(programTitle());
    setFixedSize(303, 76);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("ifLabel"));
    m_label->setGeometry(8, 4, 289, 16);
    m_addrlist = new QComboBox(this);
    m_addrlist->setObjectName(QStringLiteral("addrlist"));
    m_addrlist->setEditable(true);
    m_addrlist->setInsertPolicy(QComboBox::NoInsert);
    // No completion from the history: "8010" completed to a remembered "8010h" would go elsewhere than
    // typed. The history is in the list.
    m_addrlist->setCompleter(nullptr);
    m_addrlist->setGeometry(7, 22, 289, 22);
    // Keys reach the combo box (the focus widget), which hands them to its line edit directly, so the
    // filter sits on both: the line edit's own filter alone would never see typed keys.
    m_addrlist->installEventFilter(this);
    m_addrlist->lineEdit()->installEventFilter(this);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("ifOKbtn"));
    m_okButton->setDefault(true);
    m_okButton->setGeometry(140, 48, 75, 24);
    m_cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancelButton->setObjectName(QStringLiteral("ifCnclbtn"));
    m_cancelButton->setGeometry(221, 48, 75, 24);
    connect(m_okButton, &QPushButton::clicked, this, [this] {
        m_ok = true;
        accept();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_addrlist, &QComboBox::editTextChanged, this, &TInputForm::updateOk);
    connect(m_addrlist, &QComboBox::activated, this, [this] { m_okButton->setEnabled(true); });
}

QSet<QChar> TInputForm::addressCharmap()
{
    QSet<QChar> set{QChar(3),          QChar(8),          QChar(22),         QChar(24),        QLatin1Char('H'),
                    QLatin1Char('h'), QLatin1Char('X'), QLatin1Char('x'), QLatin1Char('$')};
    for (char c = '0'; c <= '9'; ++c)
        set.insert(QLatin1Char(c));
    for (char c = 'A'; c <= 'F'; ++c) {
        set.insert(QLatin1Char(c));
        set.insert(QLatin1Char(char(c + 32)));
    }
    return set;
}

void TInputForm::updateOk()
{
    m_okButton->setEnabled(!m_addrlist->currentText().isEmpty());
}

bool TInputForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_addrlist && watched != m_addrlist->lineEdit())
        return QDialog::eventFilter(watched, event);
    // Every typed character stays in the field: a character dropped there would make another number of
    // what the user typed ("0x8010" read as 8010). Text that is no address is refused on OK.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_okButton->isEnabled())
                m_okButton->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

qint64 TInputForm::InputBx(const QString &caption, const QString &prompt, int, const QSet<QChar> &)
{
    m_ok = false;
    setWindowTitle(caption);
    m_label->setText(prompt);
    m_addrlist->clear();
    m_addrlist->addItems(m_session.histories().OffsetHistory());
    m_addrlist->setEditText(QString());
    updateOk();
    m_addrlist->setFocus();
    exec();
    if (!m_ok)
        return -1;
    const QString typed = m_addrlist->currentText();
    if (typed.isEmpty())
        return -1;
    const auto value = parseAddressText(typed);
    if (!value) {
        QMessageBox::information(this, programTitle(), QStringLiteral("Неправильно введено число!!!"));
        return -1;
    }
    m_session.histories().addOffsetHistory(typed);
    return *value;
}

} // namespace ktm
