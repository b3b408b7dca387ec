// The progress box of long work on a file.
#include "progress_box.h"

#include <QApplication>
#include <QProgressDialog>
#include <memory>

namespace ktm {

std::function<bool(int percent)> progressBoxFor(QWidget *parent, const QString &label, int64_t size)
{
    if (size < kProgressBoxMinBytes)
        return {};
    auto box = std::make_shared<QProgressDialog>(parent);
    box->setObjectName(QStringLiteral("ProgressBox"));
    box->setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    box->setLabelText(label);
    box->setRange(0, 100);
    box->setWindowModality(Qt::WindowModal);
    box->setAutoClose(false);
    box->setAutoReset(false);
    box->setMinimumDuration(0);
    box->show();
    QApplication::processEvents();
    return [box](int percent) {
        if (percent != box->value())
            box->setValue(percent); // a modal box handles the pending input here, its Cancel too
        else
            QApplication::processEvents();
        return !box->wasCanceled() && !(QApplication::queryKeyboardModifiers() & Qt::AltModifier);
    };
}

} // namespace ktm
