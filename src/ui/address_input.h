// The address input dialog shared by every go-to command: decimal, or hexadecimal written H8010, $8010,
// 0x8010 or 8010h.
#pragma once

#include <QDialog>
#include <QSet>

class QComboBox;
class QLabel;
class QPushButton;

namespace ktm {

class TSession;

class TInputForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInputForm(TSession &session, QWidget *parent = nullptr);

    // The characters of the address forms: copy, backspace, paste, cut, digits, A-F, a-f, H, h, X, x, $.
    static QSet<QChar> addressCharmap();
    // Shows the dialog modally; returns the number entered, or -1 when cancelled or invalid (an invalid
    // number is reported with "Неправильно введено число!!!"). Valid entries go to the offset history.
    // The field takes every typed character, so that what is read is what the user typed: decimal,
    // or hexadecimal as H8010, $8010, 0x8010 or 8010h (parseAddressText); `charmap` names the
    // characters those forms use and no longer filters the keys.
    qint64 InputBx(const QString &caption, const QString &prompt, int maxLength, const QSet<QChar> &charmap);
    bool iokresult() const { return m_ok; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateOk();

    TSession &m_session;
    QLabel *m_label;
    QComboBox *m_addrlist;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
    bool m_ok = false;
};

} // namespace ktm
