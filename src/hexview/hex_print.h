// THexPrintJob: lays the editor's data out on pages and draws them, for the page count, the preview
// picture of one page and the printing of one page.
#pragma once

#include "model/print_options.h"

#include <QImage>
#include <QPageLayout>

class QPainter;

namespace ktm {

class THexEditor;

class THexPrintJob
{
public:
    // `layout`: the printer's page; `dpi`: its resolution.
    THexPrintJob(const THexEditor &editor, const THexPrintOptions &options, const QPageLayout &layout, int dpi);
    // Throws std::runtime_error when the margins leave no room for a row.
    int pageCount() const;
    // Draws page `page` (1-based) into `target` (the whole paper, in device pixels).
    void paintPage(QPainter &p, const QRect &target, int page) const;
    // The page as a picture at 96 dots per inch (the paper's proportions).
    QImage preview(int page) const;
    // The paper's width divided by its height, both in millimetres.
    float proportion() const;

private:
    struct Geometry {
        QSizeF page;  // the paper in layout pixels (96 per inch)
        QRectF body;  // the room inside the margins
        int rowsPerPage = 1;
        int lineHeight = 16;
    };
    Geometry geometry() const;
    QFont font() const;

    const THexEditor &m_editor;
    THexPrintOptions m_options;
    QPageLayout m_layout;
    int m_dpi;
    int64_t m_firstRow = 0;
    int64_t m_rows = 0;
    int64_t m_firstByte = 0;
    int64_t m_endByte = 0;
};

} // namespace ktm
