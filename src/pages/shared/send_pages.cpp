/*
 * Makes labels that take their text literally, and keeps a date that moves in steps, each timer
 * shot arming the next.
 */
#include "pages/shared/send_pages.h"

namespace vm::sendpages {

QLabel* plainLabel(const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

PeriodicDate::PeriodicDate(Clock& clock, double period, QObject* parent)
    : QObject(parent), clock_(clock), period_(period), date_(clock.now()) {
    arm();
}

PeriodicDate::~PeriodicDate() { clock_.cancel(timer_); }

void PeriodicDate::arm() {
    timer_ = clock_.schedule(period_, Clock::Kind::Continuous, [this] {
        // The fired id is cleared before arm() stores the next one. The signal comes last, so a
        // slot sees the new date and a timer already pending.
        timer_ = 0;
        date_ = clock_.now();
        arm();
        emit ticked(date_);
    });
}

} // namespace vm::sendpages
