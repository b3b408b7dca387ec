// The address input dialog shared by every go-to command: decimal, or hexadecimal after "H".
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

    // The characters the go-to commands allow: copy, backspace, paste, cut, digits, A-F, a-f, H, h.
    static QSet<QChar> addressCharmap();
    // Shows the dialog modally; returns the number entered, or -1 when cancelled or invalid (an invalid
    // number is reported with "Неправильно введено число!!!"). Valid entries go to the offset history.
    qint64 InputBx(const QString &caption, const QString &prompt, int maxLength, const QSet<QChar> &charmap);
    bool iokresult() const { return m_ok; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateOk();
    // Whether every character of `text` is in the allowed set (nothing above code 255 is).
    bool allowedText(const QString &text) const;

    TSession &m_session;
    QLabel *m_label;
    QComboBox *m_addrlist;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
    QSet<QChar> m_charmap;
    bool m_ok = false;
};

} // namespace ktm
