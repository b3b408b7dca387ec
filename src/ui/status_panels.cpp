// A status bar of fixed text panels.
#include "status_panels.h"

namespace ktm {

// Panels are added in text order. A missing width, or one of 0 or less, gives stretch 1 so those
// panels share the leftover room; a positive width is only a minimum. Object names run panel0,
// panel1 and so on by index.
TStatusPanels::TStatusPanels(const QStringList &texts, const QList<int> &widths, QWidget *parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < texts.size(); ++i) {
        auto *label = new QLabel(texts[i], this);
        label->setObjectName(QStringLiteral("panel%1").arg(i));
        const int w = i < widths.size() ? widths[i] : 0;
        if (w > 0) {
            label->setMinimumWidth(w);
            addWidget(label);
        } else {
            addWidget(label, 1);
        }
        m_panels.push_back(label);
    }
}

QString TStatusPanels::panelText(int index) const
{
    // Out-of-range indices yield an empty string here and are ignored by setPanelText.
    return index >= 0 && index < int(m_panels.size()) ? m_panels[size_t(index)]->text() : QString();
}

void TStatusPanels::setPanelText(int index, const QString &text)
{
    if (index >= 0 && index < int(m_panels.size()))
        m_panels[size_t(index)]->setText(text);
}

} // namespace ktm
