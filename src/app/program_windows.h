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
class TdlgConvert;
class TdlgEditCustomTranslation;
class TdlgFind;
class TdlgInputNumber;
class TfmMain;
class TdlgOptions;
class TfmPrinting;
class TdlgPrintProgress;
class TdlgReplace;

// Windows are shown and hidden, never destroyed, until the program ends.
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
    std::unique_ptr<TdlgConvert> dlgConvert;
    std::unique_ptr<TdlgEditCustomTranslation> dlgEditCustomTranslation;
    std::unique_ptr<TdlgFind> dlgFind;
    std::unique_ptr<TdlgInputNumber> dlgInputNumber;
    std::unique_ptr<TfmMain> fmMain;
    std::unique_ptr<TdlgOptions> dlgOptions;
    std::unique_ptr<TfmPrinting> fmPrinting;
    std::unique_ptr<TdlgPrintProgress> dlgPrintProgress;
    std::unique_ptr<TdlgReplace> dlgReplace;
};

} // namespace ktm
