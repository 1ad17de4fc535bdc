#include "settings/anniversary_picker.h"

#include "model/calendar.h"
#include "model/constants.h"
#include "kit/fonts.h"
#include "kit/focus_ring.h"
#include "kit/shapes.h"
#include "kit/symbols.h"
#include "notch/open_notch_view.h"
#include "state/app_state.h"

#include <QCalendarWidget>
#include <QFontMetricsF>

#include <utility>
#include <QLocale>
#include <QPainter>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace vm {

namespace {

constexpr double heartPoints = 9;
constexpr double spacing = 5;
constexpr double padding = 10;
constexpr double capsuleHeight = 24;
constexpr double popoverRadius = 12;
constexpr int popoverGap = 4;
constexpr int boundsMargin = 8;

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

// The calendar's frame: a raised card with a hairline edge, rounded like the notch's cards. The
// window is cut to the same shape, so nothing square shows around it with or without a compositor.
class Popover : public QWidget {
public:
    explicit Popover(QWidget* owner) : QWidget(owner, Qt::Popup) {
        setObjectName(QStringLiteral("anniversaryPopover"));
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::black);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Palette::hairline(), 1));
        p.setBrush(Palette::cardRaised());
        p.drawPath(continuousRoundedRect(r, popoverRadius));
    }
    void resizeEvent(QResizeEvent*) override {
        setMask(QRegion(continuousRoundedRect(QRectF(rect()), popoverRadius).toFillPolygon().toPolygon()));
    }
};

// The card the calendar stays inside: the open notch's, or the window the picker is in.
QRect boundsOf(const QWidget* picker) {
    const QWidget* bounds = picker->window();
    for (const QWidget* w = picker->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const OpenNotchView*>(w)) {
            bounds = w;
            break;
        }
    return QRect(bounds->mapToGlobal(QPoint(0, 0)), bounds->size());
}

// The calendar in the notch's colours: white days on the raised card, the chosen day pink, the
// weekday names and other months' days quieter, the month arrows drawn like the notch's symbols
// (their names are given where the calendar is made).
void dress(QCalendarWidget* calendar) {
    calendar->setFont(notchFont(12, QFont::Medium));
    QPalette palette = calendar->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, Palette::cardRaised());
        palette.setColor(group, QPalette::Base, Palette::cardRaised());
        palette.setColor(group, QPalette::AlternateBase, Palette::cardRaised());
        palette.setColor(group, QPalette::Button, Palette::cardRaised());
        palette.setColor(group, QPalette::Highlight, Palette::pink());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        const QColor text = group == QPalette::Disabled ? Palette::tertiaryText() : QColor(Qt::white);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    calendar->setPalette(palette);
    // No day of the week stands out (the weekend is not red).
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        calendar->setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(day), QTextCharFormat());
    QTextCharFormat header;
    header.setForeground(Palette::secondaryText());
    header.setFont(notchFont(11, QFont::Medium));
    calendar->setHeaderTextFormat(header);

    const QString raised = Palette::cardRaised().name(QColor::HexArgb);
    const QString control = Palette::control().name(QColor::HexArgb);
    const QString pink = Palette::pink().name(QColor::HexArgb);
    calendar->setStyleSheet(
        QStringLiteral("QWidget#qt_calendar_navigationbar { background: %1; }"
                       "QToolButton { color: white; background: transparent; border: none; border-radius: 6px;"
                       " padding: 2px 6px; }"
                       "QToolButton:hover, QToolButton:pressed { background: %2; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }"
                       "QMenu { background: %1; color: white; border: 1px solid %2; }"
                       "QMenu::item:selected { background: %3; }"
                       "QSpinBox { background: %2; color: white; border: none; border-radius: 6px;"
                       " selection-background-color: %3; }"
                       "QTableView { background: %1; alternate-background-color: %1; outline: none;"
                       " selection-background-color: %3; selection-color: white; border: none; }")
            .arg(raised, control, pink));
    for (const char* arrow : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        auto* button = calendar->findChild<QToolButton*>(QLatin1String(arrow));
        if (!button)
            continue;
        const bool back = qstrcmp(arrow, "qt_calendar_prevmonth") == 0;
        button->setIcon(symbols::icon(back ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right"), 12,
                                      Palette::pink(), QFont::DemiBold));
        button->setIconSize(QSize(16, 16));
    }
}

} // namespace

QRect AnniversaryPicker::placement(QSize popover, QRect button, QRect bounds) {
    const QRect inside = bounds.adjusted(boundsMargin, boundsMargin, -boundsMargin, -boundsMargin);
    auto clamp = [&](int x, int y) {
        x = std::max(std::min(x, inside.right() + 1 - popover.width()), inside.left());
        y = std::max(std::min(y, inside.bottom() + 1 - popover.height()), inside.top());
        return QRect(QPoint(x, y), popover);
    };
    // Under the button when there is room, else over it: centred on it as far as the card allows.
    const int centredX = button.center().x() - popover.width() / 2;
    const int below = button.bottom() + 1 + popoverGap;
    if (below + popover.height() <= inside.bottom() + 1)
        return clamp(centredX, below);
    const int above = button.top() - popoverGap - popover.height();
    if (above >= inside.top())
        return clamp(centredX, above);
    // Else beside it, on the side with more room, level with it: never over the button.
    const int centredY = button.center().y() - popover.height() / 2;
    if (button.left() - inside.left() >= inside.right() - button.right())
        return clamp(button.left() - popoverGap - popover.width(), centredY);
    return clamp(button.right() + 1 + popoverGap, centredY);
}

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
    popover_ = new Popover(this);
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
    dress(calendar_);
    // The days after today that the month shows cannot be picked: they look it.
    QTextCharFormat later;
    later.setForeground(Palette::tertiaryText());
    for (int day = 1; day <= 42; ++day)
        calendar_->setDateTextFormat(localDay(now).addDays(day), later);
    layout->addWidget(calendar_);
    // Every pick counts at once, by click, Return or the arrow keys; the calendar stays open for
    // another. (A click on the day already selected changes no selection: it counts too, so the
    // preselected today can be chosen.)
    auto pick = [this](QDate day) { state_.setTogetherSince(instantOf(day, QTime(0, 0))); };
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this, pick] { pick(calendar_->selectedDate()); });
    connect(calendar_, &QCalendarWidget::clicked, this, pick);
    connect(calendar_, &QCalendarWidget::activated, this, pick);
    popover_->adjustSize();
    popover_->setGeometry(placement(popover_->size(), QRect(mapToGlobal(QPoint(0, 0)), size()), boundsOf(this)));
    popover_->show();
    // The popup takes the keyboard: the arrow keys move the calendar's day.
    calendar_->setFocus();
}

} // namespace vm
