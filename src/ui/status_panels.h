// A status bar of fixed text panels, addressed by index as the windows' status lines are.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <vector>

namespace ktm {

class TStatusPanels : public QStatusBar
{
    Q_OBJECT
public:
    // One panel per text; a width of 0 lets the panel take the remaining room.
    TStatusPanels(const QStringList &texts, const QList<int> &widths, QWidget *parent = nullptr);
    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);

private:
    std::vector<QLabel *> m_panels;
};

} // namespace ktm
