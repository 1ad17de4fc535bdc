#pragma once

#include <QEvent>
#include <QList>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace vm {

// Records the region of every paint event a widget gets.
struct PaintSpy : QObject {
    explicit PaintSpy(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted.append(static_cast<QPaintEvent*>(e)->region());
        return false;
    }
    QList<QRegion> painted;
};

} // namespace vm
