// The hex editor's number dialog.
#include "input_number_dialog.h"

#include "dialog_placement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ktm {

// Builds a label, a spin box limited to min..max and an OK/Cancel row, then centres the dialog on
// the main window.
TdlgInputNumber::TdlgInputNumber(const QString &caption, int value, int min, int max, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgInputNumber"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select new value:"), this));
    m_spin = new QSpinBox(this);
    m_spin->setObjectName(QStringLiteral("edValue"));
    // The range is set before the value so that a starting value outside it is clamped, e.g. value
    // 300 with max 255 starts at 255.
    m_spin->setRange(min, max);
    m_spin->setValue(value);
    layout->addWidget(m_spin);
    layout->addLayout(okCancelRow(this));
    centerOnMainWindow(this);
}

int TdlgInputNumber::value() const { return m_spin->value(); }

// Shows the dialog modally; `value` is written only when the user accepts, so a cancel returns
// false and leaves it unchanged.
bool TdlgInputNumber::run(QWidget *parent, const QString &caption, int &value, int min, int max)
{
    TdlgInputNumber dlg(caption, value, min, max, parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    // Commits text still being typed in the spin box, so the value read next matches what the user
    // sees.
    dlg.m_spin->interpretText();
    value = dlg.value();
    return true;
}

} // namespace ktm
