#pragma once

#include "kit/control_colors.h"

#include <QAbstractButton>

namespace vm {

// The small button of the pages: prominent (pink) or plain (translucent white), 24 points tall.
struct NotchButtonStyle {
    bool prominent = false;

    // The background fill for a state; the whole button is drawn at opacity() on top of that.
    QColor fill(bool pressed, const ControlColors& colors) const;
    static double opacity(bool enabled) { return enabled ? 1.0 : 0.4; }
    static QFont font();
    static QSize sizeFor(const QString& label);
    void paint(QPainter& painter, const QRectF& rect, const QString& label, bool pressed, bool enabled,
               const ControlColors& colors = ControlColors::palette()) const;
};

class NotchButton : public QAbstractButton {
    Q_OBJECT
public:
    NotchButton(const QString& label, bool prominent, const ControlColors& colors = ControlColors::palette(),
                QWidget* parent = nullptr);

    bool isProminent() const { return style_.prominent; }
    void setProminent(bool prominent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    NotchButtonStyle style_;
    ControlColors colors_;
};

} // namespace vm
