/*
 * Builds the fixed light palette of the onboarding and puts it on a widget together with the
 * Fusion style. onboardingPink and stepColumnBase feed the palette as well as callers that want
 * the bare colour, so a change there reaches both.
 */
#include "onboarding/controls/onboarding_look.h"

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
    // Alpha 153 of 255 is 60 % opacity, so the text takes on some of the colour beneath it.
    return QColor(60, 60, 67, 153);
}

QPalette onboardingPalette() {
    QPalette p;
    const QColor text(0, 0, 0, 217);
    // Active and Inactive get the same colours, so the window looks the same when it loses focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, stepColumnBase());
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, Qt::white);
        p.setColor(group, QPalette::AlternateBase, QColor(245, 245, 247));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(60, 60, 67, 76));
        p.setColor(group, QPalette::Button, QColor(255, 255, 255));
        p.setColor(group, QPalette::ButtonText, text);
        // The red, green and blue of onboardingPink written out again with alpha 90, about 35 %: a
        // new pink has to be entered here too.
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
    // Without the style the widget still gets the palette. setStyle does not take ownership, so
    // one static style object serves every widget passed in.
    if (fusion)
        widget->setStyle(fusion);
    widget->setPalette(onboardingPalette());
    widget->setAutoFillBackground(false);
}

} // namespace vm
