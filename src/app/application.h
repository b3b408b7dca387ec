// The application object: its notify() is the last resort for a failed command's exception; commands
// catch their own failures (runGuarded) so that nothing unwinds through Qt's frames. It also gives Qt's
// own texts (standard buttons, file dialogs) in Russian, as the rest of the program speaks, and gives
// every window the program's icon.
#pragma once

#include <QApplication>
#include <QIcon>
#include <QTranslator>

namespace ktm {

class KtmApplication : public QApplication
{
    Q_OBJECT
public:
    KtmApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    // Whether Qt's Russian translation was found and is in force (the system package may be missing).
    bool qtTranslationLoaded() const { return m_qtTranslationLoaded; }
    // The program's icon at every size its resources hold.
    static QIcon programIcon();
    static constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

private:
    QTranslator m_qtTranslator;
    bool m_qtTranslationLoaded = false;
};

} // namespace ktm
