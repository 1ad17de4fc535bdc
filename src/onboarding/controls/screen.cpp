/*
 * Builds the shared step layout once, in the Screen constructor, adding icon, title, message and
 * content to a vertical column in that order. The widgets handed over in the Spec become children
 * of the Screen, which then deletes them. title and message read the labels back, so no second
 * copy of the text is kept.
 */
#include "onboarding/controls/screen.h"

#include "kit/fonts.h"
#include "onboarding/controls/indicators.h"
#include "onboarding/controls/onboarding_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vm {

QLabel* makeLabel(const QString& text, double points, QWidget* parent, bool secondary) {
    auto* l = new QLabel(text, parent);
    // With automatic detection a name such as "<b>Bo</b>" would turn bold; here the tags show as
    // typed.
    l->setTextFormat(Qt::PlainText);
    l->setFont(notchFont(points));
    l->setAlignment(Qt::AlignCenter);
    if (secondary) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, onboardingSecondaryText());
        l->setPalette(pal);
    }
    return l;
}

QWidget* makeRow(const QList<QWidget*>& items, int spacing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : items)
        layout->addWidget(w, 0, Qt::AlignVCenter);
    // Keeps the row at its size hint, so the column around it can centre it instead of stretching
    // it.
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return row;
}

Screen::Screen(Spec spec, QWidget* parent) : QWidget(parent), content_(spec.content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (spec.icon)
        icon_ = spec.icon;
    else if (!spec.symbol.isEmpty())
        icon_ = new SymbolIcon(spec.symbol, 44, this);
    // With neither icon nor symbol, icon_ stays null and the column begins with the title.
    if (icon_) {
        icon_->setParent(this);
        icon_->setObjectName(QStringLiteral("screenIcon"));
        column->addWidget(icon_, 0, Qt::AlignHCenter);
    }
    title_ = makeLabel(spec.title, 22, this);
    title_->setObjectName(QStringLiteral("screenTitle"));
    // Replaces the font makeLabel set: still 22 points, but bold and with the letters 0.3 pixels
    // closer together.
    QFont tf = notchFont(22, QFont::Bold);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title_->setFont(tf);
    title_->setWordWrap(true);
    column->addWidget(title_);
    if (spec.message) {
        message_ = makeLabel(*spec.message, 13, this, true);
        message_->setObjectName(QStringLiteral("screenMessage"));
        message_->setWordWrap(true);
        column->addWidget(message_);
    }
    // Each item of the content gets 4 points above it, on top of the column's spacing.
    for (QWidget* item : content_) {
        item->setParent(this);
        column->addSpacing(4);
        column->addWidget(item, 0, Qt::AlignHCenter);
    }
}

QString Screen::title() const {
    return title_->text();
}

std::optional<QString> Screen::message() const {
    // message_ is null only when the Spec had no message; an empty message still has its label and
    // comes back as an empty string.
    if (!message_)
        return std::nullopt;
    return message_->text();
}

} // namespace vm
