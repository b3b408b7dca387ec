// Display settings: grid colours, raster mode, animation and "Рисовать тайл".
#include "display_settings.h"

#include "core/ini_file.h"
#include "settings_keys.h"

#include <algorithm>

namespace ktm
{

TDisplaySettings::TDisplaySettings(IniFile &config, QObject *parent) : QObject(parent), m_config(config) {}

void TDisplaySettings::setGridColor(int index, uint32_t color)
{
    m_gridColors[index & 1] = color & 0xFFFFFF;
    emit gridColorsChanged();
}

// Keys missing from the settings give the defaults here, and stored values are cut to their low 24
// bits. So a stored 0x01808080 reads as 0x808080.
void TDisplaySettings::loadGridColors()
{
    m_gridColors[0] =
        uint32_t(m_config.readInteger(cfg::kMain, QStringLiteral("Grid Color 1"), 0x808080)) & 0xFFFFFF;
    m_gridColors[1] =
        uint32_t(m_config.readInteger(cfg::kMain, QStringLiteral("Grid Color 2"), 0xFAFAFF)) & 0xFFFFFF;
    emit gridColorsChanged();
}

void TDisplaySettings::setPenMode(int mode)
{
    // A mode outside 0..15 is ignored: the mode stays as it was and no signal is sent.
    if (mode < 0 || mode > 15) return;
    m_penMode = mode;
    emit penModeChanged(mode);
}

void TDisplaySettings::setAnimation(bool value)
{
    m_animation = value;
    // This key must match the one loadDisplaySettings reads, or the check box would not come back
    // at start-up.
    m_config.writeBool(cfg::kMain, QStringLiteral("Enbable Animation"), value);
    emit displaySettingsChanged();
}

void TDisplaySettings::setDrawTileImage(bool value)
{
    m_drawTileImage = value;
    m_config.writeBool(cfg::kMain, QStringLiteral("Draw Tile Image"), value);
    emit displaySettingsChanged();
}

void TDisplaySettings::loadDisplaySettings()
{
    // Applying a value stores it again, as ticking the check box would.
    setDrawTileImage(m_config.readBool(cfg::kMain, QStringLiteral("Draw Tile Image"), false));
    setAnimation(m_config.readBool(cfg::kMain, QStringLiteral("Enbable Animation"), false));
}

namespace
{

QString zoomKey(TZoomView view)
{
    switch (view) {
    case zvTileViewer: return QStringLiteral("Tile Viewer Zoom");
    case zvTileEditor: return QStringLiteral("Tile Editor Zoom");
    case zvTileMap: return QStringLiteral("Tile Map Zoom");
    case zvWorkspace: return QStringLiteral("Workspace Zoom");
    }
    // A value outside the enum gives an empty key, so the read falls back to its default.
    return QString();
}

} // namespace

int TDisplaySettings::Zoom(TZoomView view) const
{
    // A missing key reads as kMinZoom, and a stored value out of range is clamped. For example, 12
    // reads as 8 and 0 reads as 1.
    return std::clamp(m_config.readInteger(cfg::kMain, zoomKey(view), kMinZoom), kMinZoom, kMaxZoom);
}

void TDisplaySettings::setZoom(TZoomView view, int zoom)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Setting the zoom a view already has writes nothing and emits no zoomChanged.
    if (zoom == Zoom(view))
        return;
    m_config.writeInteger(cfg::kMain, zoomKey(view), zoom);
    emit zoomChanged(view, zoom);
}

void TDisplaySettings::advanceDashOffset()
{
    // The offset cycles 0, 1, …, 7 and then back to 0.
    m_dashOffset = (m_dashOffset + 1) % 8;
    emit dashOffsetChanged(m_dashOffset);
}

} // namespace ktm
