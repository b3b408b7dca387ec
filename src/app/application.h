// The application object: its notify() is the one place where a failed command's exception is
// caught and shown to the user in an error box.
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

// The standard error box: the message with an error icon and an OK button.
void showErrorBox(const QString &message);

} // namespace ktm
