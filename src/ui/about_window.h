// The About window: the program title, a picture, a line of thanks and a close button.
#pragma once

#include <QDialog>

namespace ktm {

class TSession;

class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(TSession &session, QWidget *parent = nullptr);
};

} // namespace ktm
