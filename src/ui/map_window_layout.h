// The layout the map windows share: two rows of controls, the map view beside its scroll bar, and the
// status panels at the bottom.
#pragma once

#include <QBoxLayout>
#include <QWidget>
#include <initializer_list>

namespace ktm
{

inline void layOutMapWindow(QWidget *window, std::initializer_list<QWidget *> firstRow,
                            std::initializer_list<QWidget *> secondRow, QWidget *view, QWidget *scrollBar,
                            QWidget *status)
{
    auto row = [](std::initializer_list<QWidget *> widgets) {
        auto *layout = new QHBoxLayout;
        for (QWidget *w : widgets)
            layout->addWidget(w);
        layout->addStretch(1);
        return layout;
    };
    auto *middle = new QHBoxLayout;
    middle->addWidget(view, 1);
    middle->addWidget(scrollBar);
    auto *root = new QVBoxLayout(window);
    root->setContentsMargins(2, 2, 2, 0);
    root->setSpacing(2);
    root->addLayout(row(firstRow));
    root->addLayout(row(secondRow));
    root->addLayout(middle, 1);
    root->addWidget(status);
}

} // namespace ktm
