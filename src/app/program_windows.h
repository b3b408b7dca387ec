// Creates every window of the program once, in a fixed order, over one session.
#pragma once

#include <QStringList>
#include <memory>

namespace ktm {

class TSession;
class TQOR;
class TInputForm;
class TSearchForm;
class Tcrtransform;
class Tsearchresform;
class Ttilemapform;
class Tteditform;
class Tdataform;
class TPalForm;
class TWSForm;
class Tf_metatiles;
class Tf_bookmark;
class TAboutForm;
class TfmMain;

// Windows are shown and hidden, never destroyed, until the program ends. The hex editor's dialogs and
// its print window are made each time they are used, by the hex editor window.
struct TProgramWindows {
    explicit TProgramWindows(TSession &session, const QStringList &commandLine = {});
    ~TProgramWindows();

    std::unique_ptr<TQOR> QOR;
    std::unique_ptr<TInputForm> InputForm;
    std::unique_ptr<TSearchForm> SearchForm;
    std::unique_ptr<Tcrtransform> crtransform;
    std::unique_ptr<Tsearchresform> searchresform;
    std::unique_ptr<Ttilemapform> tilemapform;
    std::unique_ptr<Tteditform> teditform;
    std::unique_ptr<Tdataform> dataform;
    std::unique_ptr<TPalForm> PalForm;
    std::unique_ptr<TWSForm> WSForm;
    std::unique_ptr<Tf_metatiles> f_metatiles;
    std::unique_ptr<Tf_bookmark> f_bookmark;
    std::unique_ptr<TAboutForm> AboutForm;
    std::unique_ptr<TfmMain> fmMain;
};

} // namespace ktm
