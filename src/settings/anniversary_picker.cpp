#include "settings/anniversary_picker.h"

#include "model/calendar.h"
#include "model/constants.h"
#include "kit/fonts.h"
#include "kit/focus_ring.h"
#include "kit/shapes.h"
#include "kit/symbols.h"
#include "state/app_state.h"

#include <QCalendarWidget>
#include <QFontMetricsF>

#include <utility>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace vm {

namespace {

constexpr double heartPoints = 9;
constexpr double spacing = 5;
constexpr double padding = 10;
constexpr double capsuleHeight = 24;

QFont labelFont() { return notchFont(12, QFont::Medium); }

// The locale's abbreviated date: its long form without the weekday, month names shortened.
QString abbreviatedDate(QDate day) {
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QStringLiteral("dddd, "));
    format.remove(QStringLiteral("dddd "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(day, format);
}

} // namespace

AnniversaryPicker::AnniversaryPicker(AppState& state, Clock& clock, QWidget* parent)
    : QAbstractButton(parent), state_(state), clock_(clock) {
    setCursor(Qt::PointingHandCursor);
    makeKeyboardButton(this, capsuleHeight / 2);
    setAccessibleName(tr("Our anniversary"));
    // A reader hears the date shown after the name.
    setAccessibleDescription(label());
    connect(this, &QAbstractButton::clicked, this, &AnniversaryPicker::toggle);
    connect(&state_, &AppState::togetherSinceChanged, this, [this] {
        setAccessibleDescription(label());
        updateGeometry();
        update();
    });
}

AnniversaryPicker::~AnniversaryPicker() { delete popover_; }

QString AnniversaryPicker::label() const {
    const std::optional<Date>& since = state_.togetherSince();
    if (!since)
        return tr("Choose a date");
    return abbreviatedDate(localDay(*since));
}

QSize AnniversaryPicker::sizeHint() const {
    const double text = QFontMetricsF(labelFont()).horizontalAdvance(label());
    const double width = padding + symbols::size(heartPoints).width() + spacing + text + padding;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(capsuleHeight));
}

void AnniversaryPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    p.fillPath(capsule(bounds), Palette::control());
    const QSizeF heart = symbols::size(heartPoints);
    symbols::draw(p, QStringLiteral("heart.fill"), QPointF(padding + heart.width() / 2, bounds.center().y()),
                  heartPoints, Palette::pink());
    p.setFont(labelFont());
    p.setPen(Qt::white);
    const QRectF textRect(padding + heart.width() + spacing, 0, bounds.width(), bounds.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label());
}

bool AnniversaryPicker::isChoosing() const { return popover_ && popover_->isVisible(); }

QCalendarWidget* AnniversaryPicker::calendar() const { return isChoosing() ? calendar_.data() : nullptr; }

void AnniversaryPicker::toggle() {
    if (isChoosing())
        popover_->close();
    else
        open();
}

void AnniversaryPicker::open() {
    delete popover_;
    // A popup closes by itself on a click outside it; it belongs to this button and goes with it.
    popover_ = new QWidget(this, Qt::Popup);
    popover_->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popover_);
    layout->setContentsMargins(10, 10, 10, 10);
    calendar_ = new QCalendarWidget(popover_);
    calendar_->setAccessibleName(tr("Our anniversary"));
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The month arrows show only arrows: a reader needs their names.
    for (auto [name, title] : {std::pair{"qt_calendar_prevmonth", tr("Previous month")},
                               std::pair{"qt_calendar_nextmonth", tr("Next month")}})
        if (auto* arrow = calendar_->findChild<QWidget*>(QLatin1String(name)))
            arrow->setAccessibleName(title);
    const Date now = clock_.now();
    calendar_->setMaximumDate(localDay(now));
    calendar_->setSelectedDate(localDay(state_.togetherSince().value_or(now)));
    QPalette palette = calendar_->palette();
    palette.setColor(QPalette::Highlight, Palette::pink());
    calendar_->setPalette(palette);
    layout->addWidget(calendar_);
    // Every pick counts at once, by click, Return or the arrow keys; the calendar stays open for
    // another. (A click on the day already selected changes no selection: it counts too, so the
    // preselected today can be chosen.)
    auto pick = [this](QDate day) { state_.setTogetherSince(instantOf(day, QTime(0, 0))); };
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this, pick] { pick(calendar_->selectedDate()); });
    connect(calendar_, &QCalendarWidget::clicked, this, pick);
    connect(calendar_, &QCalendarWidget::activated, this, pick);
    popover_->adjustSize();
    const QPoint below = mapToGlobal(QPoint(width() / 2, height()));
    popover_->move(below.x() - popover_->width() / 2, below.y() + 4);
    popover_->show();
    // The popup takes the keyboard: the arrow keys move the calendar's day.
    calendar_->setFocus();
}

} // namespace vm
