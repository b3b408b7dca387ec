// The hex editor's print options: margins, page header and footer, flags and the print font. Kept by
// the editor between print windows.
#pragma once

#include <QFont>
#include <QString>

namespace ktm {

enum THexPrintFlag {
    pfSelectionOnly = 1,
    pfSelectionBold = 2,
    pfMonochrome = 4,
    pfUseBackgroundColor = 8,
    pfCurrentViewOnly = 16,
    pfIncludeRuler = 32,
};

struct THexPrintOptions {
    int MarginLeft = 20, MarginTop = 15, MarginRight = 25, MarginBottom = 25; // millimetres
    QString PageHeader = QStringLiteral("%F|(%<)|%P pages");
    QString PageFooter = QStringLiteral("%d %t||%p");
    int Flags = pfSelectionBold;
    QFont Font;
    bool UseEditorFont = false;
    THexPrintOptions()
    {
        Font = QFont(QStringLiteral("Courier New"));
        Font.setStyleHint(QFont::TypeWriter);
        Font.setPixelSize(15);
    }
    bool has(int flag) const { return (Flags & flag) != 0; }
    void set(int flag, bool on) { Flags = on ? (Flags | flag) : (Flags & ~flag); }
};

// A header or footer text with its codes filled in: %F the full file name, %f the name alone, %p the page,
// %P the page count, %d the date, %t the time, %< and %> the first and last offset on the page, %% a
// percent sign. "|" splits it into a left, a centred and a right part.
QStringList expandPageText(const QString &text, const QString &fileName, int page, int pages, const QString &firstOffset,
                           const QString &lastOffset, const QString &date, const QString &time);

} // namespace ktm
