// TdlgPrintProgress: prints a range of pages with a progress bar and a Cancel button.
#include "print_progress_dialog.h"

#include "dialog_placement.h"
#include "hex_print.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ktm {

// first and last are inclusive page numbers for THexPrintJob::paintPage.
TdlgPrintProgress::TdlgPrintProgress(const THexPrintJob &job, QPrinter *printer, int first, int last, QWidget *parent)
    : QDialog(parent), m_job(job), m_printer(printer), m_first(first), m_last(last)
{
    setObjectName(QStringLiteral("dlgPrintProgress"));
    setWindowTitle(QStringLiteral("Printing..."));
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(QStringLiteral("From:"), this);
    m_label->setObjectName(QStringLiteral("lbPage"));
    m_label->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(cancel, 0, Qt::AlignCenter);
    // The print loop runs inside its own processEvents calls, so the flag is what stops it; the
    // loop then handles the cancel.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_cancelled = true;
        reject();
    });
    setMinimumWidth(300);
    centerOnMainWindow(this);
}

// Printing starts only on the first show, through a zero-delay timer, so the dialog appears before
// the loop begins; later show events do not restart it.
void TdlgPrintProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &TdlgPrintProgress::print);
}

// The painter begins on the first page, and newPage comes before each later page. processEvents
// each round redraws the bar and label and lets Cancel be clicked. The dialog ends with accept, or
// with reject when cancelled or when m_problem is set.
void TdlgPrintProgress::print()
{
    m_printer->setDocName(QStringLiteral("Hex Editor Print Job"));
    m_bar->setRange(m_first, m_last);
    QPainter painter;
    bool begun = false;
    for (int page = m_first; page <= m_last; ++page) {
        m_bar->setValue(page);
        m_label->setText(QStringLiteral("Printing page %1 of %2").arg(page).arg(m_last));
        QApplication::processEvents();
        if (m_cancelled) break;
        try {
            if (!begun) {
                if (!painter.begin(m_printer)) {
                    m_problem = whyNotPrinting(*m_printer);
                    break;
                }
                begun = true;
            } else {
                m_printer->newPage();
            }
            // The painter's origin is the printable area's corner. Shifting the full page
            // rectangle by that corner puts the paper's edge in painter coordinates, so margins
            // are measured from the paper.
            m_job.paintPage(painter, m_printer->pageLayout().fullRectPixels(m_printer->resolution()).translated(
                                         -m_printer->pageLayout().paintRectPixels(m_printer->resolution()).topLeft()),
                            page);
        } catch (...) {
            break;
        }
    }
    if (m_cancelled) {
        // Nothing reaches the printer: the job is thrown away (a file being written is removed).
        if (begun) {
            m_printer->abort();
            painter.end();
            if (m_printer->outputFormat() == QPrinter::PdfFormat && !m_printer->outputFileName().isEmpty())
                QFile::remove(m_printer->outputFileName());
        }
        reject();
        return;
    }
    // A failing end() sets the reason only when none was recorded already.
    if (begun && !painter.end() && m_problem.isEmpty()) m_problem = whyNotPrinting(*m_printer);
    if (!m_problem.isEmpty()) {
        reject();
        return;
    }
    accept();
}

QString TdlgPrintProgress::whyNotPrinting(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // A printer without a print system behind it writes PDF; with no file named there is nowhere to go.
        if (printer.outputFileName().isEmpty()) return tr("no printer is available.");
        return tr("%1 cannot be written.").arg(printer.outputFileName());
    }
    if (printer.printerName().isEmpty()) return tr("no printer is available.");
    return tr("the printer %1 did not take the job.").arg(printer.printerName());
}

// The dialog is accepted only after printing, so an empty problem means the user cancelled. The
// reason is copied out only when a pointer is given.
TdlgPrintProgress::Outcome TdlgPrintProgress::run(const THexPrintJob &job, QPrinter *printer, int first, int last,
                                                  QWidget *parent, QString *problem)
{
    TdlgPrintProgress dlg(job, printer, first, last, parent);
    if (dlg.exec() == QDialog::Accepted) return Outcome::Printed;
    if (problem) *problem = dlg.problem();
    return dlg.problem().isEmpty() ? Outcome::Cancelled : Outcome::Failed;
}

} // namespace ktm
