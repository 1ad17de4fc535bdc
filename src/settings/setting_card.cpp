/*
 * Arranges a title row above a wrapped detail and paints the rounded background behind them. The
 * detail's text and its warning colour are set separately, so a caller that reports a problem sets
 * both and has to clear both afterwards.
 */
#include "settings/setting_card.h"

#include "model/constants.h"
#include "kit/fonts.h"
#include "kit/shapes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vm {

namespace {

// Changes one role in a copy of the label's palette, so its other colours stay as they were.
void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

SettingCard::SettingCard(const QString& title, const QString& detail, QWidget* control, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), detail_(new QLabel(detail, this)), control_(control) {
    setAttribute(Qt::WA_TranslucentBackground);
    title_->setObjectName(QStringLiteral("title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(notchFont(13, QFont::DemiBold));
    setTextColour(title_, Qt::white);

    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setFont(notchFont(11.5));
    detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Two lines at most, never cut short by the layout.
    detail_->setMaximumHeight(QFontMetrics(detail_->font()).lineSpacing() * 2 + 1);
    // Maximum lets the label shrink but not grow past its hint, so spare height doesn't open a gap
    // inside the text. A new policy starts without height-for-width, hence the next line.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true); // as wrapping set it: the height follows the width
    detail_->setSizePolicy(policy);
    colourDetail();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (control_) {
        control_->setParent(this);
        row->addWidget(control_, 0, Qt::AlignVCenter);
    }
    auto* titleRow = new QWidget(this);
    // Installing the row makes titleRow the parent of the title and the control. Both are still
    // deleted with the card, through titleRow.
    titleRow->setLayout(row);
    // A fixed height keeps the details of neighbouring cards level, whether the control is an 18
    // high switch or a 24 high button.
    titleRow->setFixedHeight(24);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(titleRow);
    column->addWidget(detail_);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString SettingCard::title() const { return title_->text(); }
QString SettingCard::detail() const { return detail_->text(); }

void SettingCard::setDetail(const QString& detail) { detail_->setText(detail); }

void SettingCard::setWarns(bool warns) {
    // An unchanged state needs no new palette and no repaint.
    if (warns_ == warns)
        return;
    warns_ = warns;
    colourDetail();
}

void SettingCard::colourDetail() { setTextColour(detail_, warns_ ? Palette::pink() : Palette::secondaryText()); }

void SettingCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(continuousRoundedRect(QRectF(rect()), cornerRadius), Palette::card());
}

} // namespace vm
