// Zoom gestures of a view: Ctrl+wheel over the picture and Ctrl+plus (Ctrl+= too, as keyboards send
// it without Shift) / Ctrl+minus in its window step the view's zoom in the display settings.
#pragma once

#include "session/display_settings.h"

#include <QObject>
#include <initializer_list>

class QWidget;

namespace ktm
{

class TZoomControl : public QObject
{
    Q_OBJECT
public:
    // The keys work anywhere in `window`; the wheel over any of `wheelAreas`.
    TZoomControl(TDisplaySettings &display, TZoomView view, QWidget *window, std::initializer_list<QWidget *> wheelAreas);

    void zoomIn() { step(1); }
    void zoomOut() { step(-1); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step(int by);

    TDisplaySettings &m_display;
    TZoomView m_view;
    int m_wheelRest = 0; // wheel movement short of a whole notch (touchpads send small steps)
};

} // namespace ktm
