// THexPrintJob: the hex listing on paper.
#include "hex_print.h"

#include "hex_editor.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace ktm {

// Chooses the byte range to print and turns it into whole rows: all the data, the selection when
// pfSelectionOnly is set and a selection exists, or else the rows on screen when pfCurrentViewOnly
// is set.
THexPrintJob::THexPrintJob(const THexEditor &editor, const THexPrintOptions &options, const QPageLayout &layout, int dpi)
    : m_editor(editor), m_options(options), m_layout(layout), m_dpi(std::max(dpi, 1))
{
    const int64_t bpr = editor.BytesPerRow();
    const int64_t size = editor.DataSize();
    m_firstByte = 0;
    m_endByte = size;
    // selHigh is inclusive, so one is added to make m_endByte exclusive like DataSize. With 16
    // bytes per row and a selection 20..50, m_endByte is 51, m_firstRow is 1 and m_rows is
    // (51+15)/16-1 = 3.
    if (options.has(pfSelectionOnly) && editor.hasSelection()) {
        m_firstByte = editor.selLow();
        m_endByte = editor.selHigh() + 1;
    } else if (options.has(pfCurrentViewOnly)) {
        m_firstByte = editor.firstVisibleRow() * bpr;
        m_endByte = std::min<int64_t>(size, (editor.firstVisibleRow() + editor.visibleRows()) * bpr);
    }
    m_firstRow = m_firstByte / bpr;
    // Never fewer than one row, so empty data still gives one page with its header and footer.
    m_rows = std::max<int64_t>((m_endByte + bpr - 1) / bpr - m_firstRow, 1);
}

QFont THexPrintJob::font() const { return m_options.UseEditorFont ? m_editor.editorFont() : m_options.Font; }

float THexPrintJob::proportion() const
{
    const QSizeF mm = m_layout.fullRect(QPageLayout::Millimeter).size();
    return float(mm.width() / mm.height());
}

THexPrintJob::Geometry THexPrintJob::geometry() const
{
    // The page is laid out in screen pixels (96 per inch) and scaled onto the device.
    Geometry g;
    const QFontMetrics fm(font());
    g.lineHeight = std::max(1, fm.height());
    const QSizeF inches = m_layout.fullRect(QPageLayout::Inch).size();
    // A4 paper, 8.27 by 11.69 inches, becomes about 794 by 1122 layout pixels; millimetre margins
    // use 96/25.4 pixels per millimetre.
    g.page = QSizeF(inches.width() * 96.0, inches.height() * 96.0);
    const double pxPerMm = 96.0 / 25.4;
    g.body = QRectF(m_options.MarginLeft * pxPerMm, m_options.MarginTop * pxPerMm,
                    g.page.width() - (m_options.MarginLeft + m_options.MarginRight) * pxPerMm,
                    g.page.height() - (m_options.MarginTop + m_options.MarginBottom) * pxPerMm);
    if (m_options.MarginLeft < 0 || m_options.MarginTop < 0 || m_options.MarginRight < 0 || m_options.MarginBottom < 0 ||
        g.body.width() <= 0 || g.body.height() <= 0)
        throw std::runtime_error("Invalid page margins.");
    const int ruler = m_options.has(pfIncludeRuler) ? g.lineHeight + 2 : 0;
    // Three line heights are kept back: header, footer and a half-line gap on each side of the
    // listing. A 1000-pixel body with 16-pixel lines and no ruler leaves 952, that is 59 rows.
    const double rowsRoom = g.body.height() - 3 * g.lineHeight - ruler;
    g.rowsPerPage = int(rowsRoom / g.lineHeight);
    // int() drops a partial row; if not one full row fits, the job is refused.
    if (g.rowsPerPage < 1) throw std::runtime_error("Invalid page margins.");
    return g;
}

int THexPrintJob::pageCount() const
{
    const Geometry g = geometry();
    // Ceiling division: 130 rows at 59 per page give (130+58)/59 = 3 pages.
    return int(std::max<int64_t>((m_rows + g.rowsPerPage - 1) / g.rowsPerPage, 1));
}

void THexPrintJob::paintPage(QPainter &p, const QRect &target, int page) const
{
    const Geometry g = geometry();
    const int pages = int(std::max<int64_t>((m_rows + g.rowsPerPage - 1) / g.rowsPerPage, 1));
    const int64_t first = m_firstRow + int64_t(page - 1) * g.rowsPerPage;
    // The last page holds the remainder; a page past the end gets 0 rows and only its header and
    // footer.
    const int rows = int(std::max<int64_t>(std::min<int64_t>(g.rowsPerPage, m_firstRow + m_rows - first), 0));
    const int64_t bpr = m_editor.BytesPerRow();
    p.save();
    p.translate(target.topLeft());
    // One uniform scale taken from the width: a target 4960 pixels wide on 794-pixel paper gives
    // about 6.25.
    const double s = double(target.width()) / g.page.width();
    p.scale(s, s);
    p.setFont(font());
    p.setPen(Qt::black);
    const QDateTime now = QDateTime::currentDateTime();
    const QString firstOff = m_editor.offsetText(std::max(first * bpr, m_firstByte));
    // The first and last byte printed on this page, clamped to the chosen range; the end is
    // exclusive, hence the -1.
    const QString lastOff = m_editor.offsetText(std::max<int64_t>(std::min((first + rows) * bpr, m_endByte) - 1, 0));
    auto drawLine = [&](const QString &text, double y) {
        const QStringList parts = expandPageText(text, m_editor.FileName(), page, pages, firstOff, lastOff,
                                                 QLocale().toString(now.date(), QLocale::ShortFormat),
                                                 QLocale().toString(now.time(), QLocale::ShortFormat));
        const QRectF line(g.body.left(), y, g.body.width(), g.lineHeight);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, parts[0]);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, parts[1]);
        p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, parts[2]);
    };
    drawLine(m_options.PageHeader, g.body.top());
    drawLine(m_options.PageFooter, g.body.bottom() - g.lineHeight);
    if (rows > 0) {
        p.save();
        // Rows start 1.5 line heights below the body's top, leaving half a line under the header.
        p.translate(g.body.left(), g.body.top() + g.lineHeight * 1.5);
        p.setClipRect(QRectF(0, 0, g.body.width(), g.body.height() - 3 * g.lineHeight));
        m_editor.drawListing(p, first, rows, font(), 0, !m_options.has(pfMonochrome), m_options.has(pfUseBackgroundColor),
                             true, m_options.has(pfSelectionBold), m_options.has(pfIncludeRuler), m_firstByte, m_endByte);
        p.restore();
    }
    p.restore();
}

QImage THexPrintJob::preview(int page) const
{
    // The picture is the layout page's size, so paintPage scales by 1.
    const QSize size = geometry().page.toSize();
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, QRect(QPoint(0, 0), size), page);
    return img;
}

} // namespace ktm
