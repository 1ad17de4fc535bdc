#include "notch/notch_view.h"

#include "model/constants.h"
#include "kit/animation.h"
#include "notch/effect/splash_window.h"
#include "notch/message_banner.h"
#include "notch/notch_header.h"
#include "notch/notch_panel.h"
#include "notch/open_notch_view.h"
#include "kit/focus_ring.h"
#include "kit/perf_monitor.h"
#include "kit/tickers.h"
#include "state/app_state.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cmath>
#include <utility>

namespace vm {

// --- NotchLayout -----------------------------------------------------------------------------

double NotchLayout::wingWidth(bool moodWithWord) { return moodWithWord ? 104 : 60; }

QSizeF NotchLayout::notchSize(const NotchGeometry& geometry, bool open, bool moodWithWord, bool banner) {
    if (open)
        return {openWidth, openHeight};
    // Two wings and the room beside them: 2 × 104 or 2 × 60.
    const double allowance = 2 * wingWidth(moodWithWord);
    return {geometry.notchSize.width() + allowance + sideAllowance,
            geometry.closedHeight + (banner ? bannerExtra : 0)};
}

NotchLayout::Radii NotchLayout::radii(bool open, bool banner) {
    if (open)
        return {14, 24};
    return {6, banner ? 16.0 : 12.0};
}

std::optional<Spring> NotchLayout::springFor(const Change& change) {
    if (change.openChanged)
        return change.open ? openSpring : closeSpring;
    if (change.bannerChanged)
        return change.banner ? openSpring : closeSpring;
    if (change.wingChanged)
        return closeSpring;
    return std::nullopt;
}

QPainterPath NotchLayout::shape(const QRectF& r, Radii radii) {
    const double t = radii.top, b = radii.bottom;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.quadTo(QPointF(r.left() + t, r.top()), QPointF(r.left() + t, r.top() + t));
    path.lineTo(r.left() + t, r.bottom() - b);
    path.quadTo(QPointF(r.left() + t, r.bottom()), QPointF(r.left() + t + b, r.bottom()));
    path.lineTo(r.right() - t - b, r.bottom());
    path.quadTo(QPointF(r.right() - t, r.bottom()), QPointF(r.right() - t, r.bottom() - b));
    path.lineTo(r.right() - t, r.top() + t);
    path.quadTo(QPointF(r.right() - t, r.top()), QPointF(r.right(), r.top()));
    path.closeSubpath();
    return path;
}

// --- NotchView -------------------------------------------------------------------------------

// What springs and fades: the notch's size and radii, and the open card's way in and out (drawn
// live but hidden, clipped to the notch, until the notch has reached its open size).
struct NotchView::Motion {
    SpringValue width, height, top, bottom;
    // The keys the springs were last aimed by.
    bool open = false;
    std::optional<QUuid> banner;
    double wing = 0;
    bool aimed = false;

    // The card drawn by the view while it comes in (card_) or goes (leaving).
    QPointer<OpenNotchView> leaving;
    bool cardComing = false;
    double transitionStart = 0;

    // The card at rest, drawn live into a buffer kept across openings, then faded and scaled as
    // a whole: its text is rasterised at rest, where the glyph caches already hold it, not afresh
    // at every scale of the way in, and no memory is allocated per frame (fresh pages fault in
    // one by one, milliseconds for a HiDPI card). The way in is drawn at one pixel per point on
    // any screen: small, moving and faint, it looks no different and costs a quarter on a HiDPI
    // screen. The way out is drawn at the density of the last paint.
    QImage cardBuffer;
    double density = 1;
    // Whether the coming card was drawn once before it shows: its first drawing builds its text
    // layouts and caches (and the buffer), better done in a frame with nothing of the card to show.
    bool primed = false;
};

namespace {

constexpr double cardInDelay = 0.08;
// The card's first drawing of an opening happens this long after the opening, before it shows.
constexpr double cardPrimeDelay = cardInDelay / 2;
constexpr double cardInLength = 0.22;
constexpr double cardOutLength = 0.12;
constexpr double cardInScale = 0.94;

bool defaultTextFieldFocused() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->window()->isActiveWindow())
        return false;
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
}

} // namespace

NotchView::NotchView(AppState& state, NotchGeometry geometry, PageFactory pages, SettingsFactory settings,
                     NotchViewServices services, QWidget* parent)
    : QWidget(parent), state_(state), geometry_(std::move(geometry)), pages_(std::move(pages)),
      settings_(std::move(settings)), services_(std::move(services)),
      ticker_(services_.ticker ? *services_.ticker : FrameTicker::shared()), motion_(std::make_unique<Motion>()) {
    setObjectName(QStringLiteral("notchView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    if (!services_.measured)
        services_.perf = nullptr;
    else if (!services_.perf)
        services_.perf = &PerfMonitor::shared();
    if (!services_.textFieldFocused)
        services_.textFieldFocused = defaultTextFieldFocused;
    resize(static_cast<int>(NotchGeometry::panelWidth), static_cast<int>(NotchGeometry::panelHeight));
    panel_ = qobject_cast<NotchPanel*>(parent);

    header_ = new NotchHeaderView(state_, geometry_.notchSize, clock(), ticker_, this);
    connect(qApp, &QApplication::focusChanged, this, &NotchView::focusMoved);
    watchKeyboard();
    connect(header_, &NotchHeaderView::gearClicked, this, [this] { setShowsSettings(!showsSettings_); });

    effectLayer_ = new QWidget(this);
    effectLayer_->setObjectName(QStringLiteral("effectLayer"));
    effectLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    effectLayer_->setAttribute(Qt::WA_TranslucentBackground);
    effectLayer_->setGeometry(rect());
    rings_ = new FocusRingLayer(this);

    for (auto signal : {&AppState::partnerOutboxChanged, &AppState::showsMoodWordChanged, &AppState::bannerChanged,
                        &AppState::hiddenUntilChanged})
        connect(&state_, signal, this, [this] {
            syncBanner();
            retarget();
        });

    // A fresh view is a closed one: a state that still counts the notch open (a view replaced
    // without its bookkeeping) learns that it is not.
    state_.setNotchOpen(false);
    syncBanner();
    retarget();
}

NotchView::~NotchView() { retire(); }

void NotchView::retire() {
    if (retired_)
        return;
    retired_ = true;
    if (hoverWait_)
        clock().cancel(hoverWait_);
    hoverWait_ = 0;
    ticker_.stop(this);
    // The card's going tells the state that no page is on screen.
    delete card_.data();
    delete motion_->leaving.data();
    state_.setNotchOpen(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

OpenNotchView* NotchView::openCard() const { return card_; }
MessageBanner* NotchView::banner() const { return banner_; }

Clock& NotchView::clock() const { return services_.clock ? *services_.clock : state_.clock(); }

bool NotchView::moodWithWord() const {
    return state_.partnerOutbox().mood.has_value() && state_.showsMoodWord();
}

bool NotchView::bannerShowing() const { return state_.visibleBanner().has_value(); }

std::optional<NotchTab> NotchView::visibleTab() const {
    if (!open_ || showsSettings_)
        return std::nullopt;
    return tab_;
}

QRectF NotchView::notchRect() const {
    const double now = ticker_.now();
    const double w = motion_->width.value(now), h = motion_->height.value(now);
    return {(width() - w) / 2, 0, w, h};
}

QRectF NotchView::targetNotchRect() const {
    const QSizeF s = NotchLayout::notchSize(geometry_, open_, moodWithWord(), bannerShowing());
    return {(width() - s.width()) / 2, 0, s.width(), s.height()};
}

QRegion NotchView::inputRegion() const { return input_; }

// --- hover and the open state ---

void NotchView::hoverChanged(bool hovering) {
    if (retired_)
        return;
    hovering_ = hovering;
    if (hoverWait_)
        clock().cancel(hoverWait_);
    // One wait at a time; a crossing of the edge restarts it with the other delay.
    hoverWait_ = clock().schedule(hovering ? NotchLayout::hoverOpenDelay : NotchLayout::hoverCloseDelay,
                                  Clock::Kind::Continuous, [this, hovering] {
                                      hoverWait_ = 0;
                                      if (hovering)
                                          setOpen(true);
                                      else if (!keepsOpenForEditing() && !keepsOpenForOwnWindow() &&
                                               !holdsKeyboard())
                                          setOpen(false);
                                  });
}

bool NotchView::holdsKeyboard() const {
    QWidget* focus = QApplication::focusWidget();
    return open_ && focus && isAncestorOf(focus) && focus->window()->isActiveWindow() && keyboardInUse();
}

void NotchView::focusMoved(QWidget* from, QWidget* to) {
    // The keyboard left the notch (another window took it) with the pointer away: it closes as
    // if the pointer had just left.
    if (retired_ || !open_ || hovering_ || !from || !isAncestorOf(from) || (to && isAncestorOf(to)))
        return;
    if (!hoverWait_ && !keepsOpenForEditing() && !keepsOpenForOwnWindow() && !holdsKeyboard())
        hoverChanged(false);
}

void NotchView::openForKeyboard() {
    if (retired_)
        return;
    markKeyboardInUse();
    if (open_ && card_ && card_->isVisible()) {
        card_->tabBar()->setFocus(Qt::TabFocusReason);
        return;
    }
    focusBarOnShow_ = true;
    setOpen(true);
}

QList<QWidget*> NotchView::focusOrder() const {
    QList<QWidget*> order;
    auto reachable = [](QWidget* w) {
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
    };
    if (header_ && reachable(header_))
        order << header_;
    if (card_ && card_->isVisible()) {
        // The page's (or the settings') own controls, in their focus chain, then the tab bar.
        QWidget* bar = card_->tabBar();
        QWidget* w = card_;
        while ((w = w->nextInFocusChain()) && w != card_) {
            if (card_->isAncestorOf(w) && w != bar && reachable(w) && !order.contains(w))
                order << w;
        }
        if (reachable(bar))
            order << bar;
    }
    return order;
}

bool NotchView::focusNextPrevChild(bool next) {
    const QList<QWidget*> order = focusOrder();
    if (order.isEmpty())
        return false;
    QWidget* focus = QApplication::focusWidget();
    const qsizetype at = order.indexOf(focus);
    const qsizetype count = order.size();
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : count - 1;
    else
        to = (at + (next ? 1 : -1) + count) % count;
    order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void NotchView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && open_ && showsSettings_) {
        // After the key has been handled: the settings (perhaps its receiver) go with them.
        QMetaObject::invokeMethod(
            this,
            [this] {
                setShowsSettings(false);
                if (card_)
                    card_->tabBar()->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NotchView::keepsOpenForEditing() {
    if (!editing_)
        return false;
    if (services_.textFieldFocused())
        return true;
    editing_ = false;
    emit editingChanged(false);
    return false;
}

QWidget* NotchView::ownWindow() const {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A tooltip goes by itself as the pointer leaves: it holds nothing open.
        if (!window->isVisible() || window == this->window() || window->windowType() == Qt::ToolTip)
            continue;
        for (QWidget* p = window->parentWidget(); p; p = p->parentWidget())
            if (p == this)
                return window;
    }
    return nullptr;
}

bool NotchView::keepsOpenForOwnWindow() {
    // A popup takes the pointer as it opens (the anniversary calendar, a menu), so the notch saw
    // it leave: the pointer is in the notch's own window, which counts as inside until it closes.
    QWidget* window = ownWindow();
    if (!window)
        return false;
    hovering_ = true;
    if (window != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window;
        window->installEventFilter(this);
    }
    return true;
}

bool NotchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Hide) {
        watchedWindow_->removeEventFilter(this);
        watchedWindow_ = nullptr;
        // Once the window is gone: where is the pointer now?
        QMetaObject::invokeMethod(this, &NotchView::ownWindowClosed, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void NotchView::ownWindowClosed() {
    if (retired_ || keepsOpenForOwnWindow())
        return;
    const bool inside = notchRect().contains(mapFromGlobal(QCursor::pos()));
    if (inside != hovering_ || !inside)
        hoverChanged(inside);
}

void NotchView::setOpen(bool open) {
    if (retired_ || open == open_)
        return;
    open_ = open;
    openChangedTo(open);
}

void NotchView::openChangedTo(bool open) {
    beginSpan(open ? QStringLiteral("notch open") : QStringLiteral("notch close"), NotchLayout::openSpanLength);
    if (open) {
        state_.notchOpened();
    } else {
        state_.setNotchOpen(false);
        setShowsSettings(false);
        setEditing(false);
    }
    header_->setOpen(open);
    const double now = ticker_.now();
    if (open) {
        PageContext context;
        context.state = &state_;
        QPointer<NotchView> self(this);
        context.go = [self](NotchTab tab) {
            if (self)
                self->setTab(tab);
        };
        context.editing.get = [self] { return self && self->editing_; };
        context.editing.set = [self](bool editing) {
            if (self)
                self->setEditing(editing);
        };
        context.clock = services_.clock;
        card_ = new OpenNotchView(state_, pages_, settings_, std::move(context), tab_, showsSettings_, ticker_, this);
        connect(card_, &OpenNotchView::tabClicked, this, [this](NotchTab tab) {
            setTab(tab);
            setShowsSettings(false);
        });
        const double closed = geometry_.closedHeight;
        card_->setGeometry(QRect(static_cast<int>((width() - NotchLayout::openWidth) / 2 + 14), static_cast<int>(closed),
                                 static_cast<int>(NotchLayout::openWidth - 28),
                                 static_cast<int>(NotchLayout::openHeight - closed)));
        card_->hide();
        motion_->cardComing = true;
        motion_->primed = false;
        motion_->transitionStart = now;
    } else {
        // The card fades out for a moment, inert; the state hears at once that no page shows.
        delete motion_->leaving.data();
        if (card_) {
            card_->leave();
            card_->hide();
            motion_->leaving = card_.data();
            card_ = nullptr;
        }
        motion_->cardComing = false;
        motion_->transitionStart = now;
        focusBarOnShow_ = false;
    }
    syncBanner();
    retarget();
    emit openChanged(open);
    emit visibleTabChanged(visibleTab());
}

void NotchView::setTab(NotchTab tab) {
    if (tab == tab_)
        return;
    tab_ = tab;
    beginSpan(caseName(tab) + QStringLiteral(" tab"), NotchLayout::tabSpanLength);
    if (card_)
        card_->setTab(tab);
    emit tabChanged(tab);
    emit visibleTabChanged(visibleTab());
}

void NotchView::setShowsSettings(bool shows) {
    if (shows == showsSettings_)
        return;
    showsSettings_ = shows;
    header_->setShowsSettings(shows);
    if (card_)
        card_->setShowsSettings(shows);
    emit showsSettingsChanged(shows);
    emit visibleTabChanged(visibleTab());
}

void NotchView::setEditing(bool editing) {
    if (editing == editing_)
        return;
    editing_ = editing;
    emit editingChanged(editing);
    // Editing that ends with the pointer outside closes at once, unless the keyboard stays inside.
    if (!editing && !hovering_ && open_ && !holdsKeyboard())
        setOpen(false);
}

void NotchView::beginSpan(const QString& name, double seconds) {
    if (services_.perf)
        services_.perf->begin(name, seconds);
}

// --- the banner ---

void NotchView::syncBanner() {
    const auto message = open_ ? std::nullopt : state_.visibleBanner();
    if (banner_ && (!message || banner_->message().id != message->id))
        delete banner_.data();
    if (message && !banner_) {
        const Date start = state_.bannerStartedAt().value_or(clock().now());
        banner_ = new MessageBanner(*message, state_.pairing().partnerName, start, clock(), ticker_, services_.perf, this);
        connect(banner_, &MessageBanner::finished, this, &NotchView::bannerFinished);
        banner_->show();
        state_.bannerAppeared();
        layoutChildren();
    }
}

void NotchView::bannerFinished() {
    state_.clearBanner();
}

// --- motion ---

void NotchView::retarget() {
    Motion& m = *motion_;
    const double now = ticker_.now();
    const auto bannerId = open_ ? std::nullopt : [&]() -> std::optional<QUuid> {
        if (auto b = state_.visibleBanner())
            return b->id;
        return std::nullopt;
    }();
    const double wing = NotchLayout::wingWidth(moodWithWord());
    const QRectF target = targetNotchRect();
    const auto radii = NotchLayout::radii(open_, bannerShowing() && !open_);
    if (!m.aimed) {
        m.width.jump(target.width());
        m.height.jump(target.height());
        m.top.jump(radii.top);
        m.bottom.jump(radii.bottom);
    } else {
        const auto spring = NotchLayout::springFor(
            {m.open != open_, open_, m.banner != bannerId, bannerId.has_value(), m.wing != wing});
        if (spring) {
            m.width.setTarget(target.width(), now, *spring);
            m.height.setTarget(target.height(), now, *spring);
            m.top.setTarget(radii.top, now, *spring);
            m.bottom.setTarget(radii.bottom, now, *spring);
        }
    }
    m.aimed = true;
    m.open = open_;
    m.banner = bannerId;
    m.wing = wing;
    if (banner_)
        banner_->setSettledWidth(target.width() - 2 * radii.top - 24);
    animate();
}

void NotchView::animate() {
    step(ticker_.now());
    ticker_.run(this, [this](double now) { return step(now); });
}

bool NotchView::step(double now) {
    Motion& m = *motion_;
    layoutChildren();
    const bool springing =
        m.width.isAnimating(now) || m.height.isAnimating(now) || m.top.isAnimating(now) || m.bottom.isAnimating(now);
    bool transition = false;
    const double t = now - m.transitionStart;
    if (m.cardComing && card_) {
        const QRectF r = notchRect();
        const bool grown = r.width() >= NotchLayout::openWidth - 1 && r.height() >= NotchLayout::openHeight - 1;
        if (t >= cardInDelay + cardInLength && grown) {
            m.cardComing = false;
            card_->show();
            card_->raise();
            effectLayer_->raise();
            rings_->raise();
            if (std::exchange(focusBarOnShow_, false))
                card_->tabBar()->setFocus(Qt::TabFocusReason);
        } else {
            transition = true;
            if (!m.primed && t >= cardPrimeDelay) {
                m.primed = true;
                reserveCardBuffer(card_->size() * std::max(1.0, m.density));
                drawCard(*card_, 1);
            }
        }
    }
    if (m.leaving) {
        if (t >= cardOutLength)
            m.leaving->deleteLater(); // pages live per opening: they go with it
        else
            transition = true;
    }
    update();
    return springing || transition;
}

QPainterPath NotchView::outline() const {
    const double now = ticker_.now();
    return NotchLayout::shape(notchRect(), {motion_->top.value(now), motion_->bottom.value(now)});
}

void NotchView::layoutChildren() {
    const QRectF r = notchRect();
    const double now = ticker_.now();
    const double t = motion_->top.value(now);
    const int closed = static_cast<int>(geometry_.closedHeight);
    const QPainterPath shape = outline();
    header_->setGeometry(QRectF(r.left() + t, 0, std::max(0.0, r.width() - 2 * t), closed).toRect());
    if (banner_) {
        banner_->setGeometry(QRectF(r.left() + t + 12, closed, std::max(0.0, r.width() - 2 * t - 24),
                                    MessageBanner::height)
                                 .toRect());
        // The banner lies in the notch column: while the notch springs taller to make room for
        // it, only what the outline already holds shows.
        const QRegion inside =
            QRegion(shape.translated(-QPointF(banner_->pos())).toFillPolygon().toPolygon()) & banner_->rect();
        if (inside == QRegion(banner_->rect()))
            banner_->clearMask();
        else
            banner_->setMask(inside.isEmpty() ? QRegion(-1, -1, 1, 1) : inside); // empty would mean no mask
    }
    effectLayer_->setGeometry(rect());
    effectLayer_->raise();
    rings_->raise();
    if (pours_) {
        pours_->setGeometry(effectLayer_->rect());
        pours_->setAnchor({r.center().x(), r.bottom()});
        pours_->setCover(shape);
    }
    updateDrawnRegion();

    // The hit and hover shape is the whole notch rectangle, beside the curved corners too.
    const QRegion region(r.toAlignedRect());
    if (region != input_) {
        input_ = region;
        if (panel_)
            panel_->setInputRegion(region);
        emit inputRegionChanged(region);
        emit notchRectChanged(r);
    }
}

void NotchView::updateDrawnRegion() {
    // Only a panel that can't be see-through is cut to the drawing: the outline, and the glyphs
    // of running pours (which would otherwise fall where nothing shows).
    if (!panel_ || panel_->isComposited())
        return;
    const double ratio = panel_->devicePixelRatioF();
    const QPainterPath shape = outline().translated(mapTo(panel_, QPoint()));
    if (shape != drawnOutline_) {
        drawnOutline_ = shape;
        drawnOutlinePixels_ = NotchPanel::devicePixels(shape, ratio);
    }
    QRegion drawn = drawnOutlinePixels_;
    if (pours_ && !pours_->shape().isEmpty())
        drawn += pours_->shape().translated((QPointF(pours_->mapTo(panel_, QPoint())) * ratio).toPoint());
    panel_->setDrawnRegion(drawn);
}

bool NotchView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // A new host gets the regions at once.
        panel_ = qobject_cast<NotchPanel*>(parentWidget());
        input_ = QRegion();
        drawnOutline_ = QPainterPath();
        if (pours_)
            pours_->setOpaque(panel_ && !panel_->isComposited());
        layoutChildren();
    }
    return QWidget::event(event);
}

void NotchView::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void NotchView::reserveCardBuffer(const QSizeF& pixels) {
    QImage& buffer = motion_->cardBuffer;
    const QSize size = pixels.toSize().expandedTo(buffer.size());
    if (size == buffer.size())
        return;
    buffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent); // every page faults in now
}

QImage NotchView::drawCard(OpenNotchView& card, double density) {
    const QSize size = (QSizeF(card.size()) * density).toSize();
    reserveCardBuffer(size);
    QImage& buffer = motion_->cardBuffer;
    // The top left of the buffer, sharing its memory.
    QImage picture(buffer.bits(), size.width(), size.height(), buffer.bytesPerLine(), buffer.format());
    picture.setDevicePixelRatio(density);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    card.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

void NotchView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The density of what is painted into (a HiDPI screen, or an image when rendered).
    motion_->density = p.paintEngine()->paintDevice()->devicePixelRatioF();
    const double now = ticker_.now();
    const QRectF r = notchRect();
    const QPainterPath shape = NotchLayout::shape(r, {motion_->top.value(now), motion_->bottom.value(now)});
    p.fillPath(shape, Qt::black);

    // The card on its way in or out: drawn here, clipped to the notch, faded (and scaled from
    // its top on the way in).
    const Motion& m = *motion_;
    OpenNotchView* card = m.cardComing ? card_.data() : m.leaving.data();
    if (card && !card->isVisible()) {
        const double t = now - m.transitionStart;
        double opacity, scale = 1;
        if (m.cardComing) {
            const double progress = TimingCurve::easeOut()((t - cardInDelay) / cardInLength);
            opacity = progress;
            scale = cardInScale + (1 - cardInScale) * progress;
        } else {
            opacity = 1 - TimingCurve::easeOut()(t / cardOutLength);
        }
        if (opacity > 0) {
            const QImage picture = drawCard(*card, m.cardComing ? 1 : m.density);
            p.save();
            p.setClipPath(shape);
            p.setOpacity(opacity);
            // Smoothed where it is shrunk a little (the way in on a 1x screen); magnified about
            // twice on a HiDPI screen it is drawn plainly: smoothing costs more there, shows less.
            p.setRenderHint(QPainter::SmoothPixmapTransform, picture.devicePixelRatio() >= m.density);
            const QPointF anchor(width() / 2.0, geometry_.closedHeight);
            p.translate(anchor);
            p.scale(scale, scale);
            p.translate(-anchor);
            p.drawImage(card->pos(), picture);
            p.restore();
        }
    }
}

// --- the pointer ---

void NotchView::updatePointerInside(const QPointF& at) {
    const bool inside = notchRect().contains(at);
    if (inside != hovering_)
        hoverChanged(inside);
}

void NotchView::enterEvent(QEnterEvent* event) { updatePointerInside(event->position()); }
void NotchView::mouseMoveEvent(QMouseEvent* event) { updatePointerInside(event->position()); }
void NotchView::leaveEvent(QEvent*) {
    if (hovering_)
        hoverChanged(false);
}


void NotchView::showPours(EmojiEffect& effect) {
    delete pours_.data();
    pours_ = new PourLayer(effect, effectLayer_, &ticker_);
    pours_->setOpaque(panel_ && !panel_->isComposited());
    connect(pours_, &PourLayer::shapeChanged, this, &NotchView::updateDrawnRegion);
    layoutChildren();
    pours_->show();
}

} // namespace vm
