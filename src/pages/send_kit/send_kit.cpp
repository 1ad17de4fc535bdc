/*
 * Supplies drawing, label and timing helpers for pages. The functions keep no state of their own,
 * while PeriodicDate holds a date that it renews by scheduling one timer after another on the
 * clock it was given.
 */
#include "pages/send_kit/send_kit.h"

#include "model/constants.h"
#include "notch/shapes.h"
#include "state/app_state.h"

#include <QPainter>
#include <QPainterPathStroker>

namespace vm::sendkit {

void paintCard(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::card());
    painter.drawPath(continuousRoundedRect(rect, radius));
    painter.restore();
}

QPainterPath strokedPath(const QPainterPath& centre, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Merges the overlapping parts of the stroke into one outline, so filling or stroking the
    // result shows no inner edges.
    return stroker.createStroke(centre).simplified();
}

QString partnerName(const AppState& state) { return state.pairing().partnerName.toLower(); }

QImage character(const QString&, double) {
    // The pictures arrive with the page kit; until then there are none.
    return {};
}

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

// The pending callback captures this object, so it must be cancelled before the object goes.
PeriodicDate::~PeriodicDate() { clock_.cancel(timer_); }

void PeriodicDate::arm() {
    timer_ = clock_.schedule(period_, Clock::Kind::Continuous, [this] {
        timer_ = 0;
        date_ = clock_.now();
        // The date is updated and the next timer set before the signal goes out, so a slot reads
        // the new date, and nothing here touches the object after the slots have run.
        arm();
        emit ticked(date_);
    });
}

} // namespace vm::sendkit
