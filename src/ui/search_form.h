// The search dialog ("Поиск"): a hex pattern, a text for the relative search, or a text through the
// character table; "Найти" or Enter in a field confirms.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ktm {

class TSession;

class TSearchForm : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Hex, Relative, Table };

    explicit TSearchForm(TSession &session, QWidget *parent = nullptr);

    bool SearchConfirmed() const { return m_confirmed; }
    Kind kind() const;
    QString hexText() const;
    QString relativeText() const;
    QString tableText() const;
    // A character table was opened: the table search can be chosen from now on.
    void enableTableSearch();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void confirm();

    TSession &m_session;
    QRadioButton *m_f1, *m_f2, *m_f3;
    QLineEdit *m_hex, *m_relative, *m_table;
    QPushButton *m_find, *m_cancel;
    QSpinBox *m_interval;
    bool m_confirmed = false;
};

} // namespace ktm
