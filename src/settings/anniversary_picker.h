#pragma once

#include "platform/date.h"

#include <QAbstractButton>
#include <QPointer>

class QCalendarWidget;

namespace vm {

class AppState;
class Clock;

// The anniversary button: a capsule with a heart and the together-since date ("Choose a date"
// before one is set). A click opens a calendar under it, kept inside the open notch's card; every day picked there goes to the couple
// state at once, and a click outside closes it. No day after the moment it opened can be picked.
class AnniversaryPicker : public QAbstractButton {
    Q_OBJECT

public:
    AnniversaryPicker(AppState& state, Clock& clock, QWidget* parent = nullptr);
    ~AnniversaryPicker() override;

    bool isChoosing() const;
    void toggle();
    // The open calendar, or none.
    QCalendarWidget* calendar() const;

    QString label() const;
    // Where the calendar opens (screen coordinates): under the button, or over it when there is
    // no room below, and always inside `bounds` (the open notch's card), whatever its language.
    static QRect placement(QSize popover, QRect button, QRect bounds);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void open();

    AppState& state_;
    Clock& clock_;
    QPointer<QWidget> popover_;
    QPointer<QCalendarWidget> calendar_;
};

} // namespace vm
