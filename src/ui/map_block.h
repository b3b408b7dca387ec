// The floating tile block of a map window: rubber-band selection of cells in select mode, the block
// shown over the map and moved by dragging, copy and paste through the clipboard (entries in the
// private format with their picture, or a picture alone), and placing it with a right click: entries
// are written as they are, a picture becomes tiles and entries through the converter and the
// forced-tiles dialog.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>

class QRubberBand;

namespace ktm {

class TMap;
class TMapView;
class TSession;

// The block's picture above the map: the picture stretched over it, darkened, framed.
class TBlockImage : public QWidget
{
    Q_OBJECT
public:
    explicit TBlockImage(QWidget *parent);
    void setPicture(const QImage &picture)
    {
        m_picture = picture;
        update();
    }
    void setDashOffset(int offset, bool animated)
    {
        m_dash = offset;
        m_animated = animated;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    int m_dash = 0;
    bool m_animated = false;
};

class TMapBlock : public QObject
{
    Q_OBJECT
public:
    // `map` gives the window's map (it may change with the page); the view shows it.
    TMapBlock(TSession &session, TMapView *view, std::function<TMap &()> map, QObject *parent = nullptr);

    bool selectMode() const { return m_selectMode; }
    void setSelectMode(bool on);
    bool blockVisible() const;
    // The block's place and size in cells.
    QRect blockCells() const;

    void BlockCopy();
    // Returns whether the clipboard held a picture (and the block is shown).
    bool BlockPaste();
    void BlockSelectAll();
    // A dropped picture file: loaded into the block as a picture only. Throws KtmError when unreadable.
    void dropPicture(const QString &fileName);
    // Right press on the block at `at` (a point of the map picture): writes it into the map.
    void placeBlock(QPoint at);

signals:
    // The block entered select mode by itself (a paste): the window presses its select button.
    void selectModeRequested();
    // The map was written by a placement made with a press at `at` (a point of the map picture).
    void placed(QPoint at);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPictureBlock(const QImage &picture, const QPoint &atCell);
    void finishSelection();
    void hideBlock();
    QSize tileSize() const;

    TSession &m_session;
    TMapView *m_view;
    std::function<TMap &()> m_map;
    TBlockImage *m_block;
    QRubberBand *m_band;
    bool m_selectMode = false;
    bool m_selecting = false;
    QPoint m_anchor, m_corner;
    bool m_dragging = false;
    QPoint m_grab;
};

} // namespace ktm
