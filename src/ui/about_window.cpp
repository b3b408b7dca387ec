// The About window: the program title, a picture, a line of thanks and a close button.
#include "about_window.h"

#include "core/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ktm {

namespace {

// A small sheet of 2-bit tiles in the default four colours, drawn at four times their size.
QPixmap aboutPicture()
{
    // Each digit is a colour index, 0 to 3, into `colors`.
    static const char *rows[8] = {"00111100", "01222210", "12233221", "12333321",
                                  "12333321", "12233221", "01222210", "00111100"};
    const QColor colors[4] = {QColor(0x20, 0x20, 0x40), QColor(0x30, 0x90, 0xD0), QColor(0xF0, 0xC0, 0x40),
                              QColor(0xFF, 0xFF, 0xFF)};
    // 96 is three tiles of 8 pixels, each pixel drawn 4 screen pixels wide.
    QPixmap pm(96, 96);
    pm.fill(colors[0]);
    QPainter p(&pm);
    for (int ty = 0; ty < 3; ++ty)
        for (int tx = 0; tx < 3; ++tx)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Each tile reads its rows shifted left by tx + ty columns and adds tx to the
                    // index, modulo 4, so the nine tiles differ. For tile (1,0), pixel (0,0):
                    // rows[0][1] is '0', and (0 + 1) % 4 gives colour 1.
                    const int v = (rows[y][(x + tx + ty) % 8] - '0' + tx) % 4;
                    // Tile tx starts at tx * 32 and each pixel fills a 4 by 4 square.
                    p.fillRect(tx * 32 + x * 4, ty * 32 + y * 4, 4, 4, colors[v]);
                }
    return pm;
}

} // namespace

TAboutForm::TAboutForm(TSession &, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(QStringLiteral("О программе"));
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(aboutPicture());
    auto *title = new QLabel(programTitle(), this);
    title->setObjectName(QStringLiteral("ProgramTitle"));
    QFont f = title->font();
    f.setBold(true);
    // The title is bold and 1.3 times the default point size.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    auto *thanks = new QLabel(QStringLiteral("Спасибо всем, кто переводит игры и делится своими находками!"), this);
    thanks->setObjectName(QStringLiteral("Thanks"));
    thanks->setWordWrap(true);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(thanks);
    text->addStretch(1);
    text->addWidget(close, 0, Qt::AlignRight);
    auto *row = new QHBoxLayout(this);
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    // The window cannot be resized. Its 130-pixel height holds the 96-pixel picture plus the
    // layout's margins.
    setFixedSize(380, 130);
}

} // namespace ktm
