// The palette window "Палитра": the whole colour table as a picture; clicks pick the row and the
// drawing tools' pixel values, a double click edits a colour.
#pragma once

#include <QImage>
#include <QWidget>

class QScrollArea;
class QToolBar;
class QToolButton;

namespace ktm {

class TSession;
class TPalImage;

class TPalForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPalForm(TSession &session, QWidget *parent = nullptr);

    // A mouse press at `pos` in picture coordinates; ignored while no file is open. Picks the row
    // (BigPalSet) under the press; the right (or any non-left) button sets Background, the left button
    // Foreground to the clicked entry mod N, a left double click first edits the entry's colour.
    void FormMouseDown(Qt::MouseButton button, QPoint pos, bool doubleClick);
    // Paints the picture from the colour table again.
    void RedrawPalette();
    const QImage &picture() const { return m_picture; }

    void tbOpenaPalClick();
    void tbSavePalClick();

private:
    TSession &m_session;
    QImage m_picture;
    QToolBar *m_toolBar = nullptr;
    QScrollArea *m_scrollBox = nullptr;
    TPalImage *m_image = nullptr;
};

} // namespace ktm
