// The position dialog of text extraction and replacement: the start (and end) of the text, for a
// replacement whether to write the whole text or only up to the end position, then the text file.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ktm {

class TSession;

class Tcrtransform : public QDialog
{
    Q_OBJECT
public:
    explicit Tcrtransform(TSession &session, QWidget *parent = nullptr);

    // Extraction (dmp) or replacement: sets the caption and which controls show.
    void prepare(bool extraction);
    bool ok() const { return m_ok; }
    bool dmp() const { return m_dmp; }
    // The file chosen by "OK".
    QString fileName() const { return m_fileName; }
    // "Заменить весь текст" is chosen.
    bool wholeText() const;

    // The position syntax: upper-cased; empty is 0; "H" + 1..8 hex digits; otherwise a decimal integer.
    static bool parsePosition(const QString &text, int64_t &value);

    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TSession &m_session;
    QLineEdit *m_start, *m_end;
    QLabel *m_startLabel, *m_endLabel;
    QRadioButton *m_whole, *m_upTo;
    QPushButton *m_okButton, *m_cancel;
    bool m_ok = false;
    bool m_dmp = true;
    QString m_fileName;
};

} // namespace ktm
