// The colour dialog, answerable by tests without a person.
#include "color_dialog.h"

#include <QColorDialog>

namespace ktm {

namespace {
ColorDialogProvider &provider()
{
    static ColorDialogProvider p;
    return p;
}
} // namespace

void setColorDialogProvider(ColorDialogProvider p)
{
    provider() = std::move(p);
}

QColor askColor(QWidget *parent, const QColor &initial)
{
    if (provider())
        return provider()(initial);
    return QColorDialog::getColor(initial, parent);
}

} // namespace ktm
