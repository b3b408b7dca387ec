// The hex editor's conversion dialog.
#include "convert_dialog.h"

#include "dialog_placement.h"
#include "model/char_translation.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ktm {

// A modal dialog that picks two translation kinds from two identical lists, one to convert from
// and one to convert to. run opens it with the caller's current pair. It writes the chosen indices
// back only when OK is pressed and leaves them untouched on Cancel. OK stays enabled only while
// the two choices differ, and this is checked again whenever either list changes.
TdlgConvert::TdlgConvert(int from, int to, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgConvert"));
    setWindowTitle(QStringLiteral("Convert"));
    auto *grid = new QGridLayout(this);
    m_from = new QComboBox(this);
    m_from->setObjectName(QStringLiteral("cbFrom"));
    m_to = new QComboBox(this);
    m_to->setObjectName(QStringLiteral("cbTo"));
    for (int i = 0; i < kTranslationKinds; ++i) {
        m_from->addItem(translationName(i));
        m_to->addItem(translationName(i));
    }
    m_from->setCurrentIndex(from);
    m_to->setCurrentIndex(to);
    grid->addWidget(new QLabel(QStringLiteral("From:"), this), 0, 0);
    grid->addWidget(m_from, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("To:"), this), 1, 0);
    grid->addWidget(m_to, 1, 1);
    // okCancelRow sets m_ok here, before the update lambda first reads it.
    grid->addLayout(okCancelRow(this, &m_ok), 2, 0, 1, 2);
    // Converting a translation to itself is not offered: equal indices disable OK.
    auto update = [this] { m_ok->setEnabled(m_from->currentIndex() != m_to->currentIndex()); };
    connect(m_from, &QComboBox::currentIndexChanged, this, update);
    connect(m_to, &QComboBox::currentIndexChanged, this, update);
    // This runs once up front, so a dialog opened with equal from and to starts with OK disabled.
    update();
    centerOnMainWindow(this);
}

int TdlgConvert::from() const { return m_from->currentIndex(); }
int TdlgConvert::to() const { return m_to->currentIndex(); }

bool TdlgConvert::run(QWidget *parent, int &from, int &to)
{
    TdlgConvert dlg(from, to, parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    from = dlg.from();
    to = dlg.to();
    return true;
}

} // namespace ktm
