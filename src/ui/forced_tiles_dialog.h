// "Выберите тайлы": the user paints the places where the new tiles of a picture may go, over the sheet of
// the existing tiles with the reused ones marked green.
#pragma once

#include "core/tile_list.h"

#include <QDialog>
#include <QRgb>
#include <QVector>

class QButtonGroup;
class QPushButton;

namespace ktm {

struct TForcedTilesState;
class TStatusPanels;
class TTilesFrame;

class TForcedTilesDialog : public QDialog
{
    Q_OBJECT
public:
    TForcedTilesDialog(TForcedTilesState &state, QWidget *parent = nullptr);
    TTilesFrame *TilesFrame() const { return m_frame; }
    TStatusPanels *sbInfo() const { return m_info; }
    int selStart() const { return FSelStart; }

    // The frame picture's mouse handlers (positions in picture pixels).
    void ImageMouseDown(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void ImageMouseMove(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void ImageMouseUp(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void rg1Click(int index);
    void UndoActionExecute();
    void updatePanels();

    TTileList *FCurrentTiles = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override; // the close box and Cancel: result 2

private:
    TForcedTilesState &m_state;
    TTilesFrame *m_frame;
    TStatusPanels *m_info;
    QButtonGroup *m_rg1;
    int FSelStart = -1;
    TEmptyBlocks FUndoBlocks; // what Undo restores: no ranges
};

// Shows the dialog over `state.SharedTileList` (the caller fills it and its used ranges) for a picture
// that needs `needed` new tiles; the tiles are drawn with `palette` from colour `firstColor` on. The
// chosen places become SharedTileList's free ranges. Returns 1 for OK, 2 for Cancel; the used ranges
// are emptied afterwards.
int ChooseForcedTiles(TForcedTilesState &state, const QVector<QRgb> &palette, uint8_t firstColor,
                      TTileList *tiles, int chosen, int needed, QWidget *parent = nullptr);

} // namespace ktm
