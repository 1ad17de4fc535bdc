#pragma once

// Small pieces the Emoji, Photo and Whispers pages share: the card behind a page, plain-text
// labels in the notch's type, the partner's name as the pages show it, and a periodic timeline
// for running times that change once a minute.

#include "notch/fonts.h"
#include "platform/clock.h"
#include "platform/date.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace vm {

class AppState;

namespace sendkit {

inline constexpr double cardRadius = 16;
inline constexpr double cardPadding = 14;

// The card every page stands on: Palette.card in a rounded rectangle with continuous corners.
void paintCard(QPainter& painter, const QRectF& rect, double radius = cardRadius);

// A centre line stroked into an outline with round caps and joins (for our symbols).
QPainterPath strokedPath(const QPainterPath& centre, double width);

// The partner's name as every page shows it: lower case.
QString partnerName(const AppState& state);

// A character picture by name, fitted to `width` points with its aspect kept (at the screen's
// pixel ratio); null for an unknown name, and callers draw nothing then.
QImage character(const QString& name, double width);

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

} // namespace sendkit
} // namespace vm
