// How the views are drawn: the two grid colours, the raster mode of grid lines, crawling selection
// frames ("Анимация") with their dash offset, and "Рисовать тайл".
#pragma once

#include <QObject>
#include <cstdint>

namespace ktm
{

class IniFile;

// The views whose pictures zoom, each with its own zoom in the settings.
enum TZoomView { zvTileViewer = 0, zvTileEditor = 1, zvTileMap = 2, zvWorkspace = 3 };
inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 8;

class TDisplaySettings : public QObject
{
    Q_OBJECT
public:
    explicit TDisplaySettings(IniFile &config, QObject *parent = nullptr);

    // Grid colours 1 (fine grid) and 2 (coarse grid) as colour words (red in the low byte), read from
    // the settings when the main window is created and changed only for the running program.
    uint32_t GridColor(int index) const { return m_gridColors[index & 1]; }
    void setGridColor(int index, uint32_t color);
    // Raster mode (0..15) of every grid line; "Copy" at start.
    int PenMode() const { return m_penMode; }
    void setPenMode(int mode);
    // "Анимация" and "Рисовать тайл": stored in the settings whenever they change.
    bool Animation() const { return m_animation; }
    void setAnimation(bool value);
    bool DrawTileImage() const { return m_drawTileImage; }
    void setDrawTileImage(bool value);
    // Start-up: the grid colours (at window creation) and the two check boxes (at the end of start-up).
    void loadGridColors();
    void loadDisplaySettings();
    // The zoom (1..8) of a view's picture over its size at zoom 1, kept in the settings file so that
    // every view starts at the zoom it was left at.
    int Zoom(TZoomView view) const;
    void setZoom(TZoomView view, int zoom); // clamped to 1..8, stored at once
    // The dash offset of the selection frames, advanced by the heartbeat.
    int dashOffset() const { return m_dashOffset; }
    void advanceDashOffset();

signals:
    void gridColorsChanged();
    void displaySettingsChanged();
    void penModeChanged(int mode); // the grids are drawn again in the new mode
    void dashOffsetChanged(int offset);
    void zoomChanged(ktm::TZoomView view, int zoom);

private:
    IniFile &m_config;
    uint32_t m_gridColors[2] = {0x808080, 0xFAFAFF};
    int m_penMode = 4;
    bool m_animation = false;
    bool m_drawTileImage = false;
    int m_dashOffset = 0;
};

} // namespace ktm
