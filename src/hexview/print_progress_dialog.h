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
    // Accepted when printed, rejected when cancelled.
    static bool run(const THexPrintJob &job, QPrinter *printer, int first, int last, QWidget *parent);
    bool cancelled() const { return m_cancelled; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void print();
    const THexPrintJob &m_job;
    QPrinter *m_printer;
    int m_first, m_last;
    bool m_cancelled = false;
    bool m_started = false;
    QLabel *m_label;
    QProgressBar *m_bar;
};

} // namespace ktm
