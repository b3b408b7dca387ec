// TdlgPrintProgress: prints a range of pages with a progress bar and a Cancel button.
#pragma once

#include <QDialog>

class QLabel;
class QPrinter;
class QProgressBar;

namespace ktm {

class THexEditor;
class THexPrintJob;

class TdlgPrintProgress : public QDialog
{
    Q_OBJECT
public:
    TdlgPrintProgress(const THexPrintJob &job, QPrinter *printer, int first, int last, QWidget *parent = nullptr);
    enum class Outcome { Printed, Cancelled, Failed };
    // Accepted when printed, rejected when cancelled or when printing could not start or finish;
    // `problem` then says why.
    static Outcome run(const THexPrintJob &job, QPrinter *printer, int first, int last, QWidget *parent,
                       QString *problem = nullptr);
    bool cancelled() const { return m_cancelled; }
    const QString &problem() const { return m_problem; }
    // Why `printer` takes no job: no printer at all, a file that cannot be written, a refusal.
    static QString whyNotPrinting(const QPrinter &printer);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void print();
    const THexPrintJob &m_job;
    QPrinter *m_printer;
    int m_first, m_last;
    bool m_cancelled = false;
    QString m_problem;
    bool m_started = false;
    QLabel *m_label;
    QProgressBar *m_bar;
};

} // namespace ktm
