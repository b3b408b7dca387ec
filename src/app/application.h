// The application object: its notify() is the last resort for a failed command's exception; commands
// catch their own failures (runGuarded) so that nothing unwinds through Qt's frames. It also gives Qt's
// own texts (standard buttons, file dialogs) in Russian, as the rest of the program speaks.
#pragma once

#include <QApplication>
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

private:
    QTranslator m_qtTranslator;
    bool m_qtTranslationLoaded = false;
};

} // namespace ktm
