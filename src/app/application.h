// The application object: its notify() is the last resort for a failed command's exception; commands
// catch their own failures (runGuarded) so that nothing unwinds through Qt's frames.
#pragma once

#include <QApplication>

namespace ktm {

class KtmApplication : public QApplication
{
    Q_OBJECT
public:
    KtmApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace ktm
