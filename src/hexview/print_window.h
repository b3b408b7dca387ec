// TfmPrinting: the hex editor's print window: a preview of one page, the print options, the page range,
// and printing through the progress dialog.
#pragma once

#include <QDialog>
#include <QImage>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QRadioButton;
class QScrollArea;
class QSpinBox;

namespace ktm {

class THexEditor;

class TfmPrinting : public QDialog
{
    Q_OBJECT
public:
    // `setup` runs the printer setup; `automatic` prints all pages at once and closes.
    TfmPrinting(THexEditor *editor, QPrinter *printer, QAction *setup, bool automatic, QWidget *parent = nullptr);
    ~TfmPrinting() override;
    // The command line's print: all pages, neither the selection alone nor the view alone. Returns why
    // it failed, empty when it printed.
    static QString printAutomatically(THexEditor *editor, QPrinter *printer, QAction *setup, QWidget *parent);

    int pageCount() const { return m_pages; }
    // The size the preview picture is drawn at for a room of `room` pixels, at `zoom` percent.
    static QSize previewSize(float proportion, QSize room, int zoom);
    const QImage &previewImage() const { return m_preview; }
    QSize drawnSize() const { return m_drawn; }

    // "Print": returns why printing failed (also shown in a box unless printing automatically), empty
    // when it printed or was cancelled.
    QString Button1Click();
    // Why the last print failed, empty when it did not.
    const QString &problem() const { return m_problem; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshControls();
    void buildPreview();
    void drawPreview();
    void optionsChanged();
    void marginsChanged();
    void refreshAll();

    THexEditor *m_editor;
    QPrinter *m_printer;
    QAction *m_setup;
    bool m_automatic;
    bool m_refreshing = false;
    QString m_problem;
    int m_pages = 1;
    QImage m_preview;
    QSize m_drawn;
    QSpinBox *m_page;
    QLabel *m_pageLabel;
    QLabel *m_pageNum;
    QSpinBox *m_zoom;
    QRadioButton *m_all, *m_current, *m_selection, *m_view;
    QLineEdit *m_margins[4]; // top, left, right, bottom
    QCheckBox *m_colors, *m_background, *m_bold, *m_ruler;
    QLineEdit *m_header, *m_footer;
    QScrollArea *m_scroll;
    QLabel *m_picture;
};

} // namespace ktm
