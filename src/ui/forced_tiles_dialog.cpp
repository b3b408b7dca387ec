// The forced-tiles dialog: marks painted with the mouse become the free ranges of the shared tile set.
#include "forced_tiles_dialog.h"

#include "session/forced_tiles.h"
#include "status_panels.h"
#include "tiles_frame.h"

#include <QAction>
#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ktm {

TForcedTilesDialog::TForcedTilesDialog(TForcedTilesState &state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("TForcedTilesDialog"));
    setWindowTitle(QStringLiteral("Выберите тайлы"));
    // The tile panel is placed by absolute geometry, so the fixed dialog size keeps it lined up
    // with the layout below, whose top margin is 270 pixels.
    setFixedSize(287, 327);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setFrameShape(QFrame::Box);
    panel->setGeometry(8, 8, 277, 260);
    m_frame = new TTilesFrame(panel);
    m_frame->setObjectName(QStringLiteral("TilesFrame"));
    m_frame->setGeometry(1, 1, 275, 258);
    m_frame->Image()->setFixedSize(256, 256);
    // The frame keeps pointers into the state's two mark grids, so the state passed in must
    // outlive the dialog; mouse edits to the grids appear on the next Redraw.
    m_frame->setMarks(&m_state.UsedTileMarks, &m_state.ChosenTileMarks);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    // Result 1 stands for OK and 2 for Cancel; ChooseForcedTiles turns any other result into 2.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });

    auto *group = new QGroupBox(QStringLiteral("Палитра"), this);
    group->setObjectName(QStringLiteral("rg1"));
    m_rg1 = new QButtonGroup(this);
    auto *radios = new QHBoxLayout(group);
    radios->setContentsMargins(4, 0, 4, 0);
    for (int i = 0; i < 4; ++i) {
        auto *r = new QRadioButton(QString::number(i + 1), group);
        r->setObjectName(QStringLiteral("rg1Item%1").arg(i + 1));
        // Button ids 0 to 3 reach rg1Click as the palette index.
        m_rg1->addButton(r, i);
        radios->addWidget(r);
    }
    // Checking a button from code emits no idClicked, so the first colour set by ChooseForcedTiles
    // stays until the user picks a palette.
    m_rg1->button(0)->setChecked(true);
    connect(m_rg1, &QButtonGroup::idClicked, this, &TForcedTilesDialog::rg1Click);

    m_info = new TStatusPanels({QStringLiteral("Тайлов необходимо:"), QStringLiteral("Тайлов выбрано:")}, {150, 50}, this);
    m_info->setObjectName(QStringLiteral("sbInfo"));
    m_info->setSizeGripEnabled(false);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *row = new QHBoxLayout;
    row->addWidget(group, 1);
    row->addLayout(buttons);
    auto *bottom = new QVBoxLayout;
    // The 270-pixel top margin pushes the radio row and the status panels below the tile panel,
    // which ends at y = 268.
    bottom->setContentsMargins(8, 270, 2, 0);
    bottom->setSpacing(0);
    bottom->addLayout(row);
    bottom->addWidget(m_info);
    setLayout(bottom);

    auto *undo = new QAction(QStringLiteral("Undo"), this);
    undo->setObjectName(QStringLiteral("UndoAction"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, &TForcedTilesDialog::UndoActionExecute);
    // The action is added to the dialog so that Ctrl+Z reaches it while the dialog is active.
    addAction(undo);

    TSpecialImage *image = m_frame->Image();
    connect(image, &TSpecialImage::mouseDown, this, &TForcedTilesDialog::ImageMouseDown);
    connect(image, &TSpecialImage::mouseMove, this, &TForcedTilesDialog::ImageMouseMove);
    connect(image, &TSpecialImage::mouseUp, this, &TForcedTilesDialog::ImageMouseUp);
}

void TForcedTilesDialog::keyPressEvent(QKeyEvent *event)
{
    // Esc presses the OK button, as Return does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Returning here matters: QDialog::keyPressEvent answers Escape by calling reject, which
        // would end the dialog with result 2.
        done(1);
        return;
    }
    QDialog::keyPressEvent(event);
}

// The close box goes through done(2), so it ends the dialog the same way the Cancel button does.
void TForcedTilesDialog::reject() { done(2); }

void TForcedTilesDialog::updatePanels()
{
    // Both panels are rewritten from the state each time, so a tile freed with Ctrl shows its
    // raised need count at once.
    m_info->setPanelText(0, QStringLiteral("Тайлов необходимо: %1").arg(m_state.TilesNeeded));
    m_info->setPanelText(1, QStringLiteral("Тайлов выделено: %1").arg(m_state.chosenCount()));
}

void TForcedTilesDialog::ImageMouseDown(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button != Qt::LeftButton)
        return;
    // The tile index under the pointer, 16 pixels per tile: with 16 tiles in a row, (40, 20) gives
    // 1 * 16 + 2 = 18. A press outside the shared list's tiles sets -1, and later moves then do
    // nothing until the next press.
    FSelStart = (pos.y() / 16) * m_frame->TilesInRow() + pos.x() / 16;
    // The press paints its own cell through ImageMouseMove, so a click without a move still marks
    // one tile.
    if (FSelStart >= 0 && FSelStart < m_state.SharedTileList.TilesCount())
        ImageMouseMove(pos, Qt::LeftButton, modifiers);
    else
        FSelStart = -1;
}

void TForcedTilesDialog::ImageMouseMove(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // Moves count only after a valid press and while the left button is held; positions above or
    // left of the picture are ignored.
    if (FSelStart >= 0 && (buttons & Qt::LeftButton) && pos.x() >= 0 && pos.y() >= 0) {
        // The row adds the frame's scroll position, FirstTile / 16, so painting lands on the right
        // row of a scrolled sheet; the grid is always 16 cells wide.
        const int row = m_frame->FirstTile() / 16 + pos.y() / 16, col = pos.x() / 16;
        if (row < int(m_state.ChosenTileMarks.size()) && col < 16) {
            // A free cell is marked, or unmarked when Alt is held; a used cell changes only when
            // Ctrl is held.
            if (!m_state.UsedTileMarks[size_t(row)][size_t(col)]) {
                m_state.ChosenTileMarks[size_t(row)][size_t(col)] = !(modifiers & Qt::AltModifier);
            } else if (modifiers & Qt::ControlModifier) {
                // The existing tile is given up for a new one.
                m_state.UsedTileMarks[size_t(row)][size_t(col)] = false;
                // Giving up a used tile means the picture needs one more new tile.
                ++m_state.TilesNeeded;
            }
            m_frame->Redraw();
        }
    }
    // Runs on every move, including moves that change nothing.
    updatePanels();
}

void TForcedTilesDialog::ImageMouseUp(QPoint, Qt::MouseButton button, Qt::KeyboardModifiers)
{
    if (button != Qt::LeftButton)
        return;
    TEmptyBlocks blocks;
    int start = -1;
    // Cells 0 to 2047 are read row by row, 16 per row; the extra step n = 2048 counts as unchosen,
    // so a run that reaches the last cell is still closed. Marks on cells 3, 4, 5 and 10 give the
    // blocks {3, 5} and {10, 10}.
    for (int n = 0; n <= 2048; ++n) {
        const bool chosen = n < 2048 && m_state.ChosenTileMarks[size_t(n / 16)][size_t(n % 16)];
        if (chosen && start < 0)
            start = n;
        else if (!chosen && start >= 0) {
            blocks.push_back({start, n - 1});
            start = -1;
        }
    }
    // The new ranges replace every earlier free range of the shared list.
    m_state.SharedTileList.setEmptyBlocks(blocks);
    updatePanels();
    m_frame->Redraw();
}

void TForcedTilesDialog::rg1Click(int index)
{
    int c = 0;
    // Colours per palette step depend on the tile size: size 16 gives c = 4, so the third button
    // (index 2) starts the tiles at colour 8. Any other size gives 0, so every button sets the
    // first colour to 0.
    switch (m_state.SharedTileList.TileSize()) {
    case 8: c = 2; break;
    case 16: c = 4; break;
    case 24: c = 8; break;
    case 32: c = 16; break;
    default: c = 0; break;
    }
    m_frame->setFirstColor(uint8_t(c * index));
    m_frame->Redraw();
}

void TForcedTilesDialog::UndoActionExecute()
{
    // Only the shared list's free ranges change here; the mark grids keep what was painted.
    m_state.SharedTileList.setEmptyBlocks(FUndoBlocks);
    m_frame->Redraw();
}

int ChooseForcedTiles(TForcedTilesState &state, const QVector<QRgb> &palette, uint8_t firstColor, TTileList *tiles,
                      int chosen, int needed, QWidget *parent)
{
    TForcedTilesDialog dialog(state, parent);
    dialog.FCurrentTiles = tiles;
    dialog.TilesFrame()->setPalette(palette);
    dialog.TilesFrame()->setFirstColor(firstColor);
    // Marks from an earlier run are cleared before the used ranges are marked again.
    state.TilesNeeded = needed;
    state.UsedTileMarks = {};
    state.ChosenTileMarks = {};
    // Each existing range is clamped to cells 0 to 2047: a negative start begins at 0, and an end
    // past 2047 stops at the last cell.
    for (const TEmptyBlock &b : state.SharedTileList.ExistBlocks())
        for (int n = std::max(b.ebStart, 0); n <= b.ebEnd && n < 2048; ++n)
            state.UsedTileMarks[size_t(n / 16)][size_t(n % 16)] = true;
    dialog.TilesFrame()->setTileList(&state.SharedTileList);
    dialog.sbInfo()->setPanelText(0, QStringLiteral("Тайлов необходимо: %1").arg(state.TilesNeeded));
    // The second panel starts with the caller's chosen count, not a count taken from the marks;
    // updatePanels replaces it on the first mouse move over the picture.
    dialog.sbInfo()->setPanelText(1, QStringLiteral("Тайлов выделено: %1").arg(chosen));
    const int result = dialog.exec();
    // The used ranges are emptied after OK and Cancel alike.
    state.SharedTileList.SetExistBlocksLen(0);
    return result == 1 ? 1 : 2;
}

} // namespace ktm
