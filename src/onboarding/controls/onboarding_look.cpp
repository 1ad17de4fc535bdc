#include "onboarding/controls/onboarding_look.h"

#include "kit/symbols.h"

#include <QPainterPathStroker>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace vm {

const QColor& onboardingPink() {
    static const QColor pink(255, 45, 85);
    return pink;
}

QColor stepColumnBase() {
    return QColor(255, 252, 250);
}

QColor onboardingSecondaryText() {
    return QColor(60, 60, 67, 153);
}

QPalette onboardingPalette() {
    QPalette p;
    const QColor text(0, 0, 0, 217);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, stepColumnBase());
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, Qt::white);
        p.setColor(group, QPalette::AlternateBase, QColor(245, 245, 247));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(60, 60, 67, 76));
        p.setColor(group, QPalette::Button, QColor(255, 255, 255));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, QColor(255, 45, 85, 90));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::Link, onboardingPink());
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, QColor(235, 235, 235));
        p.setColor(group, QPalette::Mid, QColor(200, 200, 200));
        p.setColor(group, QPalette::Dark, QColor(160, 160, 160));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 60));
        p.setColor(group, QPalette::ToolTipBase, Qt::white);
        p.setColor(group, QPalette::ToolTipText, text);
    }
    p.setColor(QPalette::Disabled, QPalette::Window, stepColumnBase());
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(250, 250, 250));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(250, 250, 250));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0, 0, 0, 64));
    return p;
}

void applyOnboardingLook(QWidget* widget) {
    // Fusion draws from the palette, so the light colours hold under any desktop theme.
    static QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (fusion)
        widget->setStyle(fusion);
    widget->setPalette(onboardingPalette());
    widget->setAutoFillBackground(false);
}

namespace {

QPainterPath stroke(const QPainterPath& line, double width) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(line).simplified();
}

QPainterPath cloudOutline(double w) {
    QPainterPath p;
    p.moveTo(7, 18.5);
    p.cubicTo(4.2, 18.5, 2.5, 16.6, 2.5, 14.3);
    p.cubicTo(2.5, 12, 4.3, 10.3, 6.4, 10.2);
    p.cubicTo(7.1, 7.2, 9.6, 5.2, 12.6, 5.2);
    p.cubicTo(16.1, 5.2, 18.7, 7.8, 18.9, 11);
    p.cubicTo(20.6, 11.4, 21.6, 12.9, 21.6, 14.6);
    p.cubicTo(21.6, 16.8, 19.9, 18.5, 17.7, 18.5);
    p.closeSubpath();
    return stroke(p, w);
}

QPainterPath personOutline(double w) {
    QPainterPath head;
    head.addEllipse(QPointF(12, 8), 3.9, 3.9);
    QPainterPath body;
    body.moveTo(4.5, 20.5);
    body.cubicTo(4.5, 16.2, 7.8, 13.9, 12, 13.9);
    body.cubicTo(16.2, 13.9, 19.5, 16.2, 19.5, 20.5);
    body.closeSubpath();
    return stroke(head, w).united(stroke(body, w));
}

QPainterPath bellFill(double) {
    QPainterPath bell;
    bell.moveTo(12, 3);
    bell.cubicTo(8.2, 3, 6, 5.9, 6, 9.5);
    bell.lineTo(6, 13.6);
    bell.lineTo(3.8, 16.8);
    bell.lineTo(20.2, 16.8);
    bell.lineTo(18, 13.6);
    bell.lineTo(18, 9.5);
    bell.cubicTo(18, 5.9, 15.8, 3, 12, 3);
    bell.closeSubpath();
    QPainterPath clapper;
    clapper.addEllipse(QPointF(12, 18.6), 2.4, 2.4);
    QPainterPath badge;
    badge.addEllipse(QPointF(18.2, 5.6), 3.6, 3.6);
    QPainterPath ring;
    ring.addEllipse(QPointF(18.2, 5.6), 5.0, 5.0);
    return bell.united(clapper).subtracted(ring).united(badge);
}

QPainterPath envelopeOutline(double w) {
    QPainterPath box;
    box.addRoundedRect(QRectF(2.8, 5.2, 18.4, 13.6), 2.2, 2.2);
    QPainterPath flap;
    flap.moveTo(3.6, 6.4);
    flap.lineTo(12, 13);
    flap.lineTo(20.4, 6.4);
    return stroke(box, w).united(stroke(flap, w));
}

QPainterPath calendarOutline(double w) {
    QPainterPath box;
    box.addRoundedRect(QRectF(3, 4.8, 18, 15.6), 2.6, 2.6);
    QPainterPath bar;
    bar.moveTo(3.5, 9.4);
    bar.lineTo(20.5, 9.4);
    QPainterPath rings;
    rings.moveTo(8, 3);
    rings.lineTo(8, 6.4);
    rings.moveTo(16, 3);
    rings.lineTo(16, 6.4);
    QPainterPath dots;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            dots.addEllipse(QPointF(8 + 4 * c, 13.2 + 3.6 * r), 0.95, 0.95);
    return stroke(box, w).united(stroke(bar, w)).united(stroke(rings, w)).united(dots);
}

QPainterPath laptopOutline(double w) {
    QPainterPath screen;
    screen.addRoundedRect(QRectF(4.6, 5, 14.8, 10.6), 1.6, 1.6);
    QPainterPath base;
    base.moveTo(1.8, 18.6);
    base.lineTo(22.2, 18.6);
    return stroke(screen, w).united(stroke(base, w * 1.2));
}

QPainterPath lockFill(double) {
    QPainterPath body;
    body.addRoundedRect(QRectF(5, 10.4, 14, 10.6), 2.4, 2.4);
    QPainterPath shackle;
    shackle.moveTo(8.2, 11);
    shackle.lineTo(8.2, 7.6);
    shackle.cubicTo(8.2, 5.2, 9.9, 3.4, 12, 3.4);
    shackle.cubicTo(14.1, 3.4, 15.8, 5.2, 15.8, 7.6);
    shackle.lineTo(15.8, 11);
    return body.united(stroke(shackle, 2.4));
}

} // namespace

void registerOnboardingSymbols() {
    static const bool done = [] {
        symbols::registerSymbol(QStringLiteral("icloud"), cloudOutline);
        symbols::registerSymbol(QStringLiteral("person"), personOutline);
        symbols::registerSymbol(QStringLiteral("bell.badge.fill"), bellFill);
        symbols::registerSymbol(QStringLiteral("envelope"), envelopeOutline);
        symbols::registerSymbol(QStringLiteral("calendar"), calendarOutline);
        symbols::registerSymbol(QStringLiteral("laptopcomputer"), laptopOutline);
        symbols::registerSymbol(QStringLiteral("lock.fill"), lockFill);
        return true;
    }();
    (void)done;
}

} // namespace vm
