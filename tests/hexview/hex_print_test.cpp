// Printing the hex listing: the preview's size, the page controls, the page range, cancelling, the
// margins, and the command line's print, all onto PDF files so no printer is needed.
#include "hexview/hex_editor.h"
#include "hexview/hex_print.h"
#include "hexview/hex_window.h"
#include "hexview/print_progress_dialog.h"
#include "hexview/print_window.h"
#include "support/test_support.h"
#include "session/session.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace ktm;
using namespace ktm::test;

namespace {

// Counts page objects in the written PDF: each page dictionary carries "/Type /Page" followed by
// something other than "s", which leaves out the "/Pages" tree node. The bytes are read as
// Latin-1, so every byte becomes one character and no decoding can fail.
int pdfPages(const QString &file)
{
    const QByteArray pdf = readFile(file);
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// Each test gets a fresh temporary folder, a high-resolution printer aimed at a PDF inside it, and
// an editor to print from.
class HexPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // PDF output needs no print system. A fixed A4 page keeps the layout from depending on the
        // machine's default paper size, and with it the page counts that fill() computes.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    }
    // Data that fills exactly `pages` pages with the default print options.
    void fill(int pages)
    {
        int64_t rows = 1;
        // Each probe loads r*16 bytes of 'k' into the editor. It then asks a fresh print job,
        // built from the editor's current print options and the printer's layout and resolution,
        // how many pages that makes.
        auto count = [&](int64_t r) {
            const QByteArray bytes(int(r * 16), 'k');
            editor.loadFromBuffer(bytes.constData(), bytes.size());
            return THexPrintJob(editor, editor.printOptions(), printer.pageLayout(), printer.resolution()).pageCount();
        };
        while (count(rows) < pages) rows *= 2;
        // Doubling stopped at the first power of two that reaches `pages`, so rows/2 still falls
        // short, or is 0 when one row already does. The bisection keeps count(lo) < pages <=
        // count(hi). Example: if a page held 50 rows and pages were 2, doubling stops at 64, and
        // the search ends with lo 50 and hi 51.
        int64_t lo = rows / 2, hi = rows; // the fewest rows that give `pages` pages
        while (lo + 1 < hi) {
            const int64_t mid = (lo + hi) / 2;
            (count(mid) >= pages ? hi : lo) = mid;
        }
        // Besides checking that some row count gives exactly `pages`, this last probe leaves the
        // editor loaded with `hi` rows. Without it the editor would keep whichever probe ran last
        // in the search.
        ASSERT_EQ(count(hi), pages);
    }
    // The PDF path the printer writes to, read back by pdfPages.
    QString out() const { return printer.outputFileName(); }
    QTemporaryDir dir;
    QPrinter printer{QPrinter::HighResolution};
    THexEditor editor;
};

// previewSize takes the page's width-to-height ratio, the room available and a zoom percent. A
// 0.707 page in 400x500 is height-bound: about 353.5 wide by 500, so 150% gives about 530x750,
// expected as 531x750. In 400x1000 it is width-bound: 400 by about 565.7, expected as 566 at 100%.
// A 2:1 page in 300x100 is 200x100, halved to 100x50.
TEST(HexPrintPreview, KeepsThePagesProportionsWithinTheRoomThenZooms)
{
    EXPECT_EQ(TfmPrinting::previewSize(210.0f / 297.0f, QSize(400, 500), 150), QSize(531, 750));
    EXPECT_EQ(TfmPrinting::previewSize(210.0f / 297.0f, QSize(400, 1000), 100), QSize(400, 566));
    EXPECT_EQ(TfmPrinting::previewSize(2.0f, QSize(300, 100), 50), QSize(100, 50));
}

TEST_F(HexPrintTest, OnePageDisablesThePageControls)
{
    fill(1);
    TfmPrinting window(&editor, &printer, nullptr, false);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("lbPageNum"))->text(), QStringLiteral("of 1"));
    EXPECT_FALSE(window.findChild<QSpinBox *>(QStringLiteral("udPage"))->isEnabled());
    EXPECT_FALSE(window.findChild<QRadioButton *>(QStringLiteral("rbSelection"))->isEnabled()); // no selection
    EXPECT_FALSE(window.previewImage().isNull());
    // Expects the drawn preview's height to be at most 10000 pixels.
    EXPECT_EQ(window.drawnSize().height(), std::min(window.drawnSize().height(), 10000));
}

TEST_F(HexPrintTest, TwoPagesGiveATwoPagePdf)
{
    fill(2);
    TfmPrinting window(&editor, &printer, nullptr, false);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("lbPageNum"))->text(), QStringLiteral("of 2"));
    EXPECT_TRUE(window.findChild<QSpinBox *>(QStringLiteral("udPage"))->isEnabled());
    // The click returns only once the job is written, since the page count is read from the file
    // straight after it.
    window.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    EXPECT_EQ(pdfPages(out()), 2);
}

// Five pages, of which only the third is chosen with the current-page option; then all five with a
// cancel partway.
TEST_F(HexPrintTest, CurrentPagePrintsThatPageAloneAndCancelSendsNothing)
{
    fill(5);
    TfmPrinting window(&editor, &printer, nullptr, false);
    window.show();
    QApplication::processEvents();
    window.findChild<QRadioButton *>(QStringLiteral("rbCurrent"))->click();
    window.findChild<QSpinBox *>(QStringLiteral("udPage"))->setValue(3);
    QStringList labels;
    QTimer watch;
    watch.setInterval(0);
    // An interval-0 timer fires from the event loop that runs while the modal progress box is up
    // during the click. On each tick it records every new text of that box's lbPage label. The
    // label is looked up on every tick because the box exists only while printing.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *label = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->findChild<QLabel *>(
                                                                  QStringLiteral("lbPage"))
                                                            : nullptr)
            if (!labels.contains(label->text())) labels << label->text();
    });
    watch.start();
    window.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    watch.stop();
    // The label is expected to read exactly this for the lone page, and only one page reaches the
    // PDF.
    EXPECT_TRUE(labels.contains(QStringLiteral("Printing page 3 of 3")));
    EXPECT_EQ(pdfPages(out()), 1);

    // Cancel while the pages go out: nothing is left.
    QFile::remove(out());
    // The previous output was deleted just before, so a file found afterwards could only come from
    // this cancelled job.
    window.findChild<QRadioButton *>(QStringLiteral("rbAll"))->click();
    QTimer cancel;
    cancel.setInterval(0);
    // Once the label reaches the second of five pages, the box's btnCancel is clicked from inside
    // its own event loop.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *label = modal ? modal->findChild<QLabel *>(QStringLiteral("lbPage")) : nullptr;
        if (label && label->text() == QStringLiteral("Printing page 2 of 5"))
            modal->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    cancel.start();
    window.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    cancel.stop();
    // A cancelled job leaves no partial PDF behind.
    EXPECT_FALSE(QFile::exists(out()));
}

TEST_F(HexPrintTest, MarginFieldsKeepOldValuesForLettersAndRefuseImpossibleMargins)
{
    fill(1);
    TfmPrinting window(&editor, &printer, nullptr, false);
    window.show();
    QApplication::processEvents();
    auto *top = window.findChild<QLineEdit *>(QStringLiteral("edMarginTop"));
    top->setFocus();
    // Ctrl+A selects the field's text, so the typed "x" replaces it. A letter is not taken as a
    // margin, and the top margin keeps its earlier 15.
    QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(top, QStringLiteral("x"));
    EXPECT_EQ(editor.printOptions().MarginTop, 15);
    auto *left = window.findChild<QLineEdit *>(QStringLiteral("edMarginLeft"));
    QTest::keyClick(left, Qt::Key_A, Qt::ControlModifier);
    // Typing "500" one key at a time passes through "5" and "50", both kept, before "500" raises
    // the message box, which is answered with OK.
    const QStringList seen = answerMessageBoxes([&] { QTest::keyClicks(left, QStringLiteral("500")); }, {QStringLiteral("OK")});
    EXPECT_TRUE(seen.contains(QStringLiteral("Invalid page margins.")));
    EXPECT_EQ(editor.printOptions().MarginLeft, 50); // "5", then "50" fit; "500" does not
}

// Starting with a file name and "/p" prints that file without further input. The printer is sent
// to a PDF first, so no print system is involved.
TEST(HexCommandLinePrint, PrintsTheNamedFileAtOnce)
{
    QTemporaryDir dir;
    TSession session(dir.filePath(QStringLiteral("k.ini")));
    TfmMain window(session);
    window.printer().setOutputFormat(QPrinter::PdfFormat);
    window.printer().setOutputFileName(dir.filePath(QStringLiteral("auto.pdf")));
    const QString file = dir.filePath(QStringLiteral("data.bin"));
    writeFile(file, QByteArray(4096, 'z'));
    // Selection-only printing is switched on beforehand; the command-line print is expected to
    // leave it off afterwards.
    window.editor()->printOptions().set(pfSelectionOnly, true);
    bool finished = false;
    // Starts as a non-empty text, so an empty string afterwards proves printFinished ran and
    // reported no problem.
    QString problem = QStringLiteral("not reported");
    QObject::connect(&window, &TfmMain::printFinished, [&](const QString &p) {
        finished = true;
        problem = p;
    });
    window.setCommandLine({file, QStringLiteral("/p")});
    // The print completes through the event loop, so the test waits up to 20000 for printFinished
    // before checking anything.
    ASSERT_TRUE(waitFor([&] { return finished; }, 20000));
    EXPECT_EQ(problem, QString());
    EXPECT_FALSE(window.editor()->printOptions().has(pfSelectionOnly));
    EXPECT_GE(pdfPages(dir.filePath(QStringLiteral("auto.pdf"))), 1);
}

// Printing that cannot start is said, never taken for done: the Print button shows why and the window
// stays; the command line's print reports why (its caller exits with a failure).
TEST_F(HexPrintTest, PrintingThatCannotStartIsReported)
{
    // The output path lies in a folder that does not exist, so the job cannot open its file.
    const QString nowhere = dir.filePath(QStringLiteral("no-such-folder/out.pdf"));
    printer.setOutputFileName(nowhere);
    fill(2);
    TfmPrinting window(&editor, &printer, nullptr, false);
    window.show();
    auto *print = window.findChild<QPushButton *>(QStringLiteral("Button1"));
    ASSERT_TRUE(print);
    // A real mouse click on Print. Exactly one message box must appear; it starts with "Printing
    // failed: " and names the unreachable path. The window then stays open and keeps the reason in
    // problem().
    const QStringList seen = answerMessageBoxes([&] { QTest::mouseClick(print, Qt::LeftButton); }, {QStringLiteral("OK")});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().startsWith(QStringLiteral("Printing failed: "))) << seen.first().toStdString();
    EXPECT_TRUE(seen.first().contains(nowhere));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.problem().isEmpty());

    // A printer with no print system behind it and no file to write: no printer at all.
    QPrinter none(QPrinter::HighResolution);
    // A PDF printer with an empty output file name has neither a print system nor a file to write,
    // and whyNotPrinting names that case.
    none.setOutputFormat(QPrinter::PdfFormat);
    none.setOutputFileName(QString());
    EXPECT_EQ(TdlgPrintProgress::whyNotPrinting(none), QStringLiteral("no printer is available."));
}

TEST(HexCommandLinePrint, APrintThatFailsOrAMissingFileSaysWhy)
{
    QTemporaryDir dir;
    TSession session(dir.filePath(QStringLiteral("k.ini")));
    const QString file = dir.filePath(QStringLiteral("data.bin"));
    writeFile(file, QByteArray(4096, 'z'));
    // Each case gives the file to print, the PDF output path and a text the reported problem must
    // contain. The first has an output folder that does not exist; the second has an input file
    // that does not exist.
    const struct {
        QString name;
        QString output;
        QString says;
    } cases[] = {
        {file, dir.filePath(QStringLiteral("gone/auto.pdf")), dir.filePath(QStringLiteral("gone/auto.pdf"))},
        {dir.filePath(QStringLiteral("missing.bin")), dir.filePath(QStringLiteral("auto.pdf")),
         QStringLiteral("there is no such file")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A fresh main window per case on the same session, so one case's printer settings and
        // signal connection do not carry into the next.
        TfmMain window(session);
        window.printer().setOutputFormat(QPrinter::PdfFormat);
        window.printer().setOutputFileName(c.output);
        // std::optional, because a successful print would report an empty string, which must still
        // count as an answer.
        std::optional<QString> problem;
        QObject::connect(&window, &TfmMain::printFinished, [&](const QString &p) { problem = p; });
        window.setCommandLine({c.name, QStringLiteral("/p")});
        ASSERT_TRUE(waitFor([&] { return problem.has_value(); }, 20000));
        // Each failure is reported as "Cannot print <name>: " plus the reason, and no output file
        // is made.
        EXPECT_TRUE(problem->startsWith(QStringLiteral("Cannot print %1: ").arg(c.name))) << problem->toStdString();
        EXPECT_TRUE(problem->contains(c.says)) << problem->toStdString();
        EXPECT_FALSE(QFile::exists(c.output));
    }
}

} // namespace
