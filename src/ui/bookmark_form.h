// The dialog that asks for a bookmark name.
#pragma once

#include <QDialog>

class QLineEdit;

namespace ktm {

class TSession;

class Tf_bookmark : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_bookmark(TSession &session, QWidget *parent = nullptr);
    // Shows the dialog with the name preset to `suggestion`; returns the name, and whether OK closed it.
    QString GetBookmark(const QString &suggestion, bool *ok);

private:
    QLineEdit *m_edit;
};

} // namespace ktm
