// The workspace ("Рабочая область"): a free scratch map in a stream of its own, edited with the tile
// map window's tools, filled from the tile sheet or with tile 0, saved and loaded as workspace map
// files and saved as a picture.
#pragma once

#include "map_window.h"

class QSpinBox;

namespace ktm
{

class TWSForm : public TMapWindow
{
    Q_OBJECT
public:
    explicit TWSForm(TSession &session, QWidget *parent = nullptr);
    TMap &map() override;
    // The first time it is shown the window opens beside this one (the main window), never over
    // its menu bar.
    void setPlacementAnchor(QWidget *anchor) { m_anchor = anchor; }

    // Commands (each throws KtmError on a file that cannot be read or written).
    void tbOpenMapClick();
    void tbSaveMapClick();
    void SaveImageClick();
    void sbInitClick();
    void sbClearClick();
    void seSizeChange();
    void DataScrollChange(int position);
    void stepPosition(qint64 delta);
    void SwapXYClick();
    // The scroll range of the workspace stream.
    void DataScrollEnable();
    // "Рабочая область изменена! Сохранить?" (Yes / No / Cancel): Yes saves through the save dialog.
    // Returns whether to go on (the changes were saved or given up).
    bool askSaveChanges();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QString addressPanelText() override;
    void gridToggled(bool on) override;

private:
    void buildControls();
    void documentOpened();
    void setDocumentControlsEnabled(bool on);
    void updateCaption();
    // Shows the map's size in the spin edits without running their handler.
    void showSize();
    // The view follows the map's size; the map is read again from its position and drawn.
    void afterResize();
    void reload();

    QWidget *m_anchor = nullptr;
    bool m_placed = false;
    bool m_settingScroll = false;
    QSpinBox *m_width, *m_height;
    QToolButton *m_openMap, *m_saveMap, *m_saveImage, *m_minus, *m_plus, *m_rowUp, *m_rowDown;
    QToolButton *m_columnLeft, *m_columnRight, *m_init, *m_clear;
};

} // namespace ktm
