// The colour dialog.
#include "color_dialog.h"

#include <QColorDialog>

namespace ktm {

namespace {
ColorDialogProvider &provider()
{
    // A function-local static, so setColorDialogProvider and askColor share one provider, empty
    // until set.
    static ColorDialogProvider p;
    return p;
}
} // namespace

void setColorDialogProvider(ColorDialogProvider p)
{
    provider() = std::move(p);
}

std::optional<QColor> askColor(QWidget *parent, const QColor &initial)
{
    // A set provider answers instead of the dialog, and the parent is then ignored.
    if (provider())
        return provider()(initial);
    QColorDialog dlg(initial, parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.selectedColor();
}

} // namespace ktm
