#pragma once

// What the Emoji, Photo and Whispers pages share: plain-text labels in a font and colour, and a
// periodic timeline for running times that change once a minute.

#include "kit/fonts.h"
#include "platform/clock.h"
#include "platform/date.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QRectF>
#include <QString>

namespace vm {

namespace sendpages {

inline constexpr double cardPadding = 14;

// A label that never reads its text as markup (texts carry the partner's name and words).
QLabel* plainLabel(const QFont& font, const QColor& color, QWidget* parent);
void setLabelColor(QLabel* label, const QColor& color);

// A timeline that ticks every `period` seconds from the moment it is made; date() is the last
// tick's date (the start date until the first tick). Lives as long as its parent.
class PeriodicDate : public QObject {
    Q_OBJECT

public:
    PeriodicDate(Clock& clock, double period, QObject* parent);
    ~PeriodicDate() override;

    Date date() const { return date_; }

signals:
    void ticked(vm::Date date);

private:
    void arm();

    Clock& clock_;
    double period_;
    Date date_;
    Clock::TimerId timer_ = 0;
};

} // namespace sendpages
} // namespace vm
