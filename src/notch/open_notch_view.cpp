#include "notch/open_notch_view.h"

#include "model/constants.h"
#include "kit/control_colors.h"
#include "kit/focus_ring.h"
#include "kit/fonts.h"
#include "kit/notch_hint.h"
#include "kit/shapes.h"
#include "kit/symbols.h"
#include "kit/tickers.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include <utility>

namespace vm {

// --- NotchTabBar -----------------------------------------------------------------------------

QSizeF NotchTabBar::sizeFor(int count) {
    // Three buttons have two gaps, hence count - 1; the max keeps an empty bar from losing the
    // width of a gap it doesn't have.
    return {count * buttonWidth + std::max(0, count - 1) * spacing + 2 * padding, buttonHeight + 2 * padding};
}

QRectF NotchTabBar::buttonRect(int index) {
    return {padding + index * (buttonWidth + spacing), padding, buttonWidth, buttonHeight};
}

NotchTabBar::NotchTabBar(NotchTab selection, bool dimmed, std::set<NotchTab> badges, FrameTicker& ticker,
                         QWidget* parent)
    : QWidget(parent), ticker_(ticker), tabs_(barTabs()), selection_(selection), dimmed_(dimmed),
      badges_(std::move(badges)) {
    setObjectName(QStringLiteral("notchTabBar"));
    setMouseTracking(true);
    // sizeHint() counts tabs_, so the tabs must be set before this, as the initialiser list does.
    setFixedSize(sizeHint());
    // jump() sets the starting look without motion. A selection with no button gives a negative
    // index, raised to 0 so that the pill lies on the first button and not outside the row.
    pillX_.jump(buttonRect(std::max(0, indexOf(selection_))).left());
    pillOpacity_.jump(dimmed_ ? 0 : 1);
    // Gives each tab its entry in both maps. setHovered() and the frame callback walk hover_ as it
    // stands, so a tab left out here would never light up.
    for (NotchTab tab : tabs_) {
        badgeScale_[tab].jump(showsBadge(tab) ? 1 : 0);
        hover_[tab].jump(0);
    }
    // Tab reaches the bar; a click on it leaves the focus where it was (a whisper being typed).
    setFocusPolicy(Qt::TabFocus);
    drawsOwnFocusRing(this);
    exposePaintedButtons(this);
    // Named after it says what it is: naming it tells assistive technology, which asks then.
    //: The name a screen reader gives the row of page buttons.
    setAccessibleName(QCoreApplication::translate("NotchTabBar", "Pages"));
}

NotchTabBar::~NotchTabBar() = default;

void NotchTabBar::keyPressEvent(QKeyEvent* event) {
    const int at = std::max(0, indexOf(selection_));
    const int count = static_cast<int>(tabs_.size());
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = (event->key() == Qt::Key_Right) == (layoutDirection() == Qt::LeftToRight) ? 1 : -1;
        // Adding count before the remainder wraps a step to the left: with 4 tabs, from the first,
        // (0 - 1 + 4) % 4 = 3, the last.
        emit tabClicked(tabs_[(at + step + count) % count]);
        return;
    }
    case Qt::Key_Home:
    case Qt::Key_End: emit tabClicked(event->key() == Qt::Key_Home ? tabs_.first() : tabs_.last()); return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    // The tab already selected is sent again; what that means is up to the receiver of the signal.
    case Qt::Key_Enter: emit tabClicked(tabs_[at]); return;
    default: QWidget::keyPressEvent(event);
    }
}

// paintEvent draws the focus ring itself, so gaining or losing the focus has to ask for a repaint.
void NotchTabBar::focusInEvent(QFocusEvent*) { update(); }
void NotchTabBar::focusOutEvent(QFocusEvent*) { update(); }

// value() gives a default tab for an index out of range, where operator[] would assert; the index
// comes from outside this class.
QString NotchTabBar::paintedButtonName(int index) const { return vm::title(tabs_.value(index)); }

QString NotchTabBar::paintedButtonValue(int index) const {
    //: Said after a page's name in the tab bar while the page has unseen news.
    return badges_.contains(tabs_.value(index)) ? QCoreApplication::translate("NotchTabBar", "new") : QString();
}

// Takes the same way out as a mouse click: the signal only, with the selection changed later by
// setSelection().
void NotchTabBar::pressPaintedButton(int index) { emit tabClicked(tabs_.value(index)); }

QSize NotchTabBar::sizeHint() const { return sizeFor(static_cast<int>(tabs_.size())).toSize(); }

// The padding round the row and the gaps between buttons belong to no tab and give nullopt.
std::optional<NotchTab> NotchTabBar::tabAt(const QPointF& point) const {
    for (int i = 0; i < tabs_.size(); ++i)
        if (buttonRect(i).contains(point))
            return tabs_[i];
    return std::nullopt;
}

void NotchTabBar::setSelection(NotchTab tab) {
    if (tab == selection_)
        return;
    // The old index is taken before selection_ changes, as both the button losing the selection
    // and the one gaining it have to be announced.
    const int before = indexOf(selection_);
    selection_ = tab;
    paintedButtonChanged(this, before);
    paintedButtonChanged(this, indexOf(tab));
    pillX_.setTarget(buttonRect(std::max(0, indexOf(tab))).left(), ticker_.now(), selectionSpring);
    // Hands the bar its own set: no membership changes, so nothing is announced, but each badge is
    // aimed again by what showsBadge() now says. The parameter is taken by value, so badges_
    // arrives as a copy and can be replaced.
    setBadges(badges_);
    animate();
}

void NotchTabBar::setDimmed(bool dimmed) {
    if (dimmed == dimmed_)
        return;
    dimmed_ = dimmed;
    paintedButtonChanged(this, indexOf(selection_));
    pillOpacity_.setTarget(dimmed ? 0 : 1, ticker_.now(), selectionSpring);
    setBadges(badges_);
    animate();
}

void NotchTabBar::setBadges(std::set<NotchTab> badges) {
    // Keeps the old set for comparison, so that only buttons whose news came or went are
    // announced.
    const std::set<NotchTab> before = std::exchange(badges_, std::move(badges));
    for (int i = 0; i < tabs_.size(); ++i)
        if (before.contains(tabs_[i]) != badges_.contains(tabs_[i]))
            paintedButtonChanged(this, i);
    for (NotchTab tab : tabs_) {
        const double target = showsBadge(tab) ? 1 : 0;
        // Aims only when the target differs: this also runs on changes of selection and dimming,
        // and a badge already on its way there should carry on undisturbed.
        if (badgeScale_[tab].target() != target)
            badgeScale_[tab].setTarget(target, ticker_.now(), badgeSpring);
    }
    animate();
}

void NotchTabBar::setHovered(std::optional<NotchTab> tab) {
    // Called for every mouse move over the bar, so moves within one button end here.
    if (tab == hovered_)
        return;
    hovered_ = tab;
    for (auto& [t, value] : hover_) {
        // With hovered_ empty no tab compares equal, so all of them fade back to 0.
        const double target = t == hovered_ ? 1 : 0;
        if (value.target() != target)
            value.setTarget(target, ticker_.now(), hoverFade);
    }
    animate();
}

void NotchTabBar::animate() {
    update();
    // A hidden bar runs no frames. The values depend on the clock and not on frames drawn, so the
    // next paint shows them where they have got to by then.
    if (!isVisible())
        return;
    ticker_.run(this, [this](double now) {
        // Repaints before testing for motion, so the frame in which the last value settles is
        // drawn too.
        update();
        bool moving = pillX_.isAnimating(now) || pillOpacity_.isAnimating(now);
        for (auto& [t, v] : badgeScale_)
            moving = moving || v.isAnimating(now);
        for (auto& [t, v] : hover_)
            moving = moving || v.isAnimating(now);
        return moving;
    });
}

// Ends the frames that animate() started; with its visibility test, this keeps the ticker from
// working for a bar nobody sees.
void NotchTabBar::hideEvent(QHideEvent*) { ticker_.stop(this); }

// Like any button: the primary button pressed on a page button and released on the same one
// acts; the whole 70 × 40 rectangle takes the click.
void NotchTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressed_ = tabAt(event->position());
}

void NotchTabBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Clears the press as it reads it, so one press can answer to one release at most.
    const std::optional<NotchTab> pressed = std::exchange(pressed_, std::nullopt);
    // pressed is tested first: a press and a release both in gaps are two empty optionals, which
    // compare equal, and there would be no tab to emit.
    if (pressed && tabAt(event->position()) == pressed)
        emit tabClicked(*pressed);
}

void NotchTabBar::mouseMoveEvent(QMouseEvent* event) { setHovered(tabAt(event->position())); }
void NotchTabBar::leaveEvent(QEvent*) { setHovered(std::nullopt); }

// Paints from back to front: the row, the pill, each button's label and badge, then the focus
// ring. All animated values are read at the same now, so the parts of a frame agree.
void NotchTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double now = ticker_.now();
    const QRectF row(QPointF(0, 0), sizeFor(static_cast<int>(tabs_.size())));
    p.fillPath(continuousRoundedRect(row, cornerRadius), withOpacity(Qt::white, 0.06));
    p.strokePath(continuousRoundedRectInset(row, cornerRadius, 0.25), QPen(withOpacity(Qt::white, 0.06), 0.5));

    // The one pill slides between the buttons and fades while the settings dim the bar.
    const double pillOpacity = std::clamp(pillOpacity_.value(now), 0.0, 1.0);
    if (pillOpacity > 0) {
        const QRectF pill(pillX_.value(now), padding, buttonWidth, buttonHeight);
        p.fillPath(continuousRoundedRect(pill, pillRadius), withOpacity(Qt::white, 0.12 * pillOpacity));
    }

    const QColor secondary = Palette::secondaryText();
    for (int i = 0; i < tabs_.size(); ++i) {
        const NotchTab tab = tabs_[i];
        const QRectF button = buttonRect(i);
        const bool selected = isSelected(tab);
        const double hover = hover_[tab].value(now);
        // Runs from the secondary colour at hover 0 to white at 1; a selected tab doesn't use it.
        const QColor plain = mix(secondary, Qt::white, hover);
        // Symbol (17 high) and title, stacked with a gap of 2, centred in the button; kept as a
        // picture per look.
        const QFont titleFont = notchFont(10, selected ? QFont::DemiBold : QFont::Medium, FontDesign::rounded);
        const QFontMetricsF tm(titleFont);
        const double stackHeight = 17 + 2 + tm.height();
        // For a title 12 high the stack is 17 + 2 + 12 = 31, so in a button 40 high it starts 4.5
        // down. The symbol's centre is then at 13 and the title starts at 23.5.
        const double top = button.top() + (button.height() - stackHeight) / 2;
        const QPointF symbolCentre(button.center().x(), top + 17.0 / 2);
        // Whatever changes the picture has to be in the key. The selected look has fixed colours
        // and needs just a mark; the plain one varies with the hover, so its colour is included.
        // The title is there so that a changed text isn't drawn from the old picture.
        const QString key = (selected ? QStringLiteral("s") : plain.name(QColor::HexArgb)) + vm::title(tab);
        labels_[tab].draw(p, button.topLeft(), button.size(), key, [&](QPainter& l) {
            // The picture's origin is the button's top left corner, so positions measured in the
            // bar are shifted by it.
            const QPointF centre = symbolCentre - button.topLeft();
            const QString name = selected ? symbol(tab) + QStringLiteral(".fill") : symbol(tab);
            symbols::draw(l, name, centre, 14, selected ? Palette::pink() : plain, QFont::Medium);
            const FittedText title = fitText(vm::title(tab), titleFont, button.width() - 4, 0.8);
            l.setFont(title.font);
            l.setPen(selected ? QColor(Qt::white) : plain);
            l.drawText(QRectF(0, top - button.top() + 19, button.width(), tm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                       title.text);
        });

        // The badge rides on the symbol's top trailing corner, 6 right and 2 up.
        const double scale = badgeScale_[tab].value(now);
        if (scale > 0.001) {
            const QSizeF s = symbols::size(14);
            const QPointF corner(symbolCentre.x() + s.width() / 2 + 6, symbolCentre.y() - 17.0 / 2 - 2);
            const double d = badgeSize * std::max(0.00001, scale);
            // The dot grows about a fixed centre: 8.5 + 2 above the symbol's centre, then 3.5
            // down, which leaves it 7 above.
            const QRectF dot(corner.x() - d / 2, corner.y() - d / 2 + 3.5, d, d);
            p.save();
            // Opacity has to stay within 0 to 1, while an animated scale may run past 1; the dot's
            // size is left to follow it.
            p.setOpacity(std::clamp(scale, 0.0, 1.0));
            p.setBrush(Palette::pink());
            p.setPen(Qt::NoPen);
            p.drawEllipse(dot);
            const double stroke = 1.5 * std::max(0.00001, scale);
            p.setPen(QPen(Qt::black, stroke));
            p.setBrush(Qt::NoBrush);
            // The pen straddles its path, so the ellipse is drawn in by half the stroke, 0.75 a
            // side at full scale, to keep the black ring inside the dot.
            p.drawEllipse(dot.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
            p.restore();
        }
    }
    // The ring goes round the selected button's final place, not the sliding pill, and is drawn
    // last so that nothing covers it.
    if (showsFocusRing(this))
        paintFocusRing(p, buttonRect(std::max(0, indexOf(selection_))), pillRadius);
}

// --- StandInPage -----------------------------------------------------------------------------

StandInPage::StandInPage(NotchTab tab, PageContext context, QWidget* parent)
    : NotchPage(std::move(context), parent), tab_(tab) {
    setObjectName(QStringLiteral("standIn-") + caseName(tab));
}

void StandInPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // Symbol and title are placed from the middle of the page, 14 above and 10 below, so they stay
    // together at any size.
    symbols::draw(p, symbol(tab_), c - QPointF(0, 14), 28, Palette::tertiaryText());
    p.setPen(Palette::secondaryText());
    p.setFont(notchFont(13, QFont::Medium, FontDesign::rounded));
    p.drawText(QRectF(0, c.y() + 10, width(), 20), Qt::AlignCenter, vm::title(tab_));
}

namespace {

// The stand-in for the settings panel while the app has none.
class StandInSettings : public QWidget {
public:
    explicit StandInSettings(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("standInSettings"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(continuousRoundedRect(QRectF(rect()), 16), Palette::card());
        const QPointF c = QRectF(rect()).center();
        symbols::draw(p, QStringLiteral("gearshape"), c - QPointF(0, 14), 28, Palette::tertiaryText());
        p.setPen(Palette::secondaryText());
        p.setFont(notchFont(13, QFont::Medium, FontDesign::rounded));
        p.drawText(QRectF(0, c.y() + 10, width(), 20), Qt::AlignCenter,
                   QCoreApplication::translate("OpenNotchView", "Settings"));
    }
};

} // namespace

// --- OpenNotchView ---------------------------------------------------------------------------

OpenNotchView::OpenNotchView(AppState& state, PageFactory pages, SettingsFactory settings, PageContext context,
                             NotchTab tab, bool showsSettings, FrameTicker& ticker, QWidget* parent)
    : QWidget(parent), state_(state), pages_(std::move(pages)), settings_(std::move(settings)),
      context_(std::move(context)), tab_(tab), showsSettings_(showsSettings), area_(new QWidget(this)),
      bar_(new NotchTabBar(tab, showsSettings, state.unseen(), ticker, this)), hints_(nullptr) {
    setObjectName(QStringLiteral("openNotch"));
    area_->setObjectName(QStringLiteral("pageArea"));
    area_->setFixedSize(pageAreaWidth, pageAreaHeight);
    connect(bar_, &NotchTabBar::tabClicked, this, &OpenNotchView::tabClicked);
    // bar_ is the connection's context, so the connection ends with the bar and the lambda can't
    // reach a deleted one.
    connect(&state_, &AppState::unseenChanged, bar_, [this] { bar_->setBadges(state_.unseen()); });
    // Has to exist before place(), which sets its geometry and raises it.
    hints_ = new HintLayer(this, ControlColors::palette(), &ticker);
    place();
    refresh();
}

// Reports to state_ through leave(), so the AppState has to outlive the card.
OpenNotchView::~OpenNotchView() { leave(); }

void OpenNotchView::leave() {
    // Works once. When leave() was called earlier, the destructor's call does nothing, and so
    // can't wipe a tab reported by someone else in the meantime.
    if (left_)
        return;
    left_ = true;
    // Only the page on screen is forgotten; nothing else a report of a page would do.
    state_.setVisibleTab(std::nullopt);
}

QRect OpenNotchView::pageArea() const { return area_->geometry(); }

void OpenNotchView::resizeEvent(QResizeEvent*) { place(); }

void OpenNotchView::place() {
    area_->move((width() - pageAreaWidth) / 2, topPadding);
    // The bar keeps to the bottom of the card but never rises over the page area; in a card too
    // low for both it runs past the lower edge instead.
    bar_->move((width() - bar_->width()) / 2, std::max(topPadding + pageAreaHeight, height() - bottomPadding - bar_->height()));
    hints_->setGeometry(rect());
    // The hints lie over the whole card, above the page area and the bar.
    hints_->raise();
}

std::optional<NotchTab> OpenNotchView::visibleTab() const {
    // While the settings cover the pages no tab counts as visible, though tab_ still remembers
    // which one to return to.
    if (showsSettings_)
        return std::nullopt;
    return tab_;
}

std::set<NotchTab> OpenNotchView::builtTabs() const {
    std::set<NotchTab> tabs;
    // An entry can remain after its page has been deleted, its pointer then null; such a tab
    // doesn't count as built.
    for (const auto& [tab, page] : built_)
        if (page)
            tabs.insert(tab);
    return tabs;
}

NotchPage* OpenNotchView::page(NotchTab tab) const {
    auto it = built_.find(tab);
    // Null both for a tab never built and for a page since deleted, so build() makes either one
    // anew.
    return it == built_.end() ? nullptr : it->second.data();
}

void OpenNotchView::setTab(NotchTab tab) {
    if (tab == tab_)
        return;
    // Under open settings the new page is built but stays hidden, and the visible tab remains
    // empty until the settings go.
    tab_ = tab;
    refresh();
}

void OpenNotchView::setShowsSettings(bool shows) {
    if (shows == showsSettings_)
        return;
    showsSettings_ = shows;
    refresh();
}

void OpenNotchView::build(NotchTab tab) {
    // A page is built when its tab is first needed and then kept, hidden, so it holds its state as
    // the tabs change.
    if (page(tab))
        return;
    NotchPage* built = pages_ ? pages_(tab, context_, area_) : nullptr;
    if (!built)
        built = new StandInPage(tab, context_, area_);
    // Puts the page in the area, which then owns it, even if the factory gave it another parent.
    built->setParent(area_);
    built->move(0, 0);
    built_[tab] = built;
}

// Brings pages, settings panel and bar into line with tab_ and showsSettings_, then reports. It
// can be run again with nothing changed: pages and panel are reused and the report is skipped.
void OpenNotchView::refresh() {
    build(tab_);
    const bool settings = showsSettings_;
    for (const auto& [tab, page] : built_) {
        if (!page)
            continue;
        // At most one page passes this test, and none while the settings show.
        const bool visible = tab == tab_ && !settings;
        page->setShownTab(visible);
        page->setVisible(visible);
    }
    if (settings && !settingsPanel_) {
        QWidget* panel = settings_ ? settings_(context_, area_) : nullptr;
        if (!panel)
            panel = new StandInSettings(area_);
        panel->setParent(area_);
        panel->setGeometry(area_->rect());
        // A child added to a parent already on screen stays hidden until it is shown.
        panel->show();
        settingsPanel_ = panel;
    } else if (!settings && settingsPanel_) {
        // Built afresh at every showing.
        delete settingsPanel_.data();
    }
    // Pages share the area with the panel, and one built after it would otherwise lie on top.
    if (settingsPanel_)
        settingsPanel_->raise();
    bar_->setSelection(tab_);
    bar_->setDimmed(settings);
    const auto visible = visibleTab();
    // A card that has left may still be refreshed, but must not claim the visible tab again after
    // leave() gave it up.
    if (left_)
        return;
    // The flag is for a card that opens on the settings: its first report is nullopt, which an
    // empty reported_ would pass off as no change.
    if (!reportedOnce_ || visible != reported_) {
        reportedOnce_ = true;
        // Noted before the call, so a refresh set off by it finds the value already reported and
        // doesn't send it twice.
        reported_ = visible;
        state_.setVisibleTab(visible);
    }
}

} // namespace vm
