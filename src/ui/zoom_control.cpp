// Zoom gestures of a view.
#include "zoom_control.h"

#include <QAction>
#include <QWheelEvent>
#include <QWidget>

namespace ktm
{

TZoomControl::TZoomControl(TDisplaySettings &display, TZoomView view, QWidget *window,
                           std::initializer_list<QWidget *> wheelAreas)
    : QObject(window), m_display(display), m_view(view)
{
    // Each action belongs to the window, so its shortcuts work from any child of that window that
    // has focus. `by` is the zoom step the action applies.
    auto add = [this, window](const char *name, std::initializer_list<QKeySequence> keys, int by) {
        auto *a = new QAction(window);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(QList<QKeySequence>(keys));
        a->setShortcutContext(Qt::WindowShortcut); // anywhere in the window, whatever has focus
        connect(a, &QAction::triggered, this, [this, by] { step(by); });
        window->addAction(a);
    };
    // Ctrl+= is a second zoom-in key alongside Ctrl+plus.
    add("ZoomIn", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, 1);
    add("ZoomOut", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, -1);
    for (QWidget *w : wheelAreas)
        w->installEventFilter(this);
}

void TZoomControl::step(int by)
{
    // The new zoom is the view's current zoom plus `by`; the display settings store it.
    m_display.setZoom(m_view, m_display.Zoom(m_view) + by);
}

bool TZoomControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Partial wheel movement is kept between events, at 120 units per notch. Deltas of 40,
            // 40 and 50 add up to 130, which gives one notch with 10 left over. For −130, integer
            // division gives −1 with −10 left over.
            m_wheelRest += wheel->angleDelta().y();
            const int notches = m_wheelRest / 120;
            m_wheelRest -= notches * 120;
            if (notches != 0)
                step(notches);
            // The event is taken even when no whole notch has built up yet.
            event->accept();
            return true; // Ctrl+wheel never scrolls the view
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ktm
