#pragma once

#include "kit/control_colors.h"

#include <QAbstractButton>

namespace vm {

// The small on/off switch of the settings cards: a capsule track, pink when on, with a white
// knob. A click flips it and reports the new position through toggled(); setChecked() from the
// owner shows a position without a click.
class NotchSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit NotchSwitch(const QString& accessibleName, const ControlColors& colors = ControlColors::palette(),
                         QWidget* parent = nullptr);

    static constexpr double trackWidth = 32;
    static constexpr double trackHeight = 18;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ControlColors colors_;
};

} // namespace vm
