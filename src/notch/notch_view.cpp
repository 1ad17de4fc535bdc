/*
 * Draws the notch as one black shape whose width, height and corner radii run on springs, and
 * carries the open card, the banner and the pours inside and over it. A change of state sets the
 * flags first, then goes through syncBanner and retarget, which aims the springs and hands step to
 * the ticker. While the card fades in or out it stays a hidden widget that paintEvent renders
 * through a buffer; step shows the real widget once the way in is over. The Motion object holds
 * the springs, the card's phase and that buffer, shared by step and paintEvent.
 */
#include "notch/notch_view.h"

#include "notch/notch_view_motion.h"

#include "model/constants.h"
#include "kit/animation.h"
#include "notch/effect/emoji_effect.h"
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

// --- NotchView -------------------------------------------------------------------------------

namespace {

// Seconds from the opening to the card's first visible frame. With cardInLength the way in ends at
// 0.08 + 0.22 = 0.30 s at the earliest.
constexpr double cardInDelay = 0.08;
// The card's first drawing of an opening happens this long after the opening, before it shows.
constexpr double cardPrimeDelay = cardInDelay / 2;
constexpr double cardInLength = 0.22;
constexpr double cardOutLength = 0.12;
// The card grows from 94 % to full size as it fades in: at a curve value of 0.5 it is drawn at
// 0.94 + 0.06 × 0.5 = 0.97.
constexpr double cardInScale = 0.94;

// Used when no textFieldFocused service is given. A focus widget in an inactive window does not
// count, since no keys reach it; subclasses of the three editors do count.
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
    // Without measuring, perf ends up null even if one was passed in, and beginSpan then does
    // nothing.
    if (!services_.measured)
        services_.perf = nullptr;
    else if (!services_.perf)
        services_.perf = &PerfMonitor::shared();
    if (!services_.textFieldFocused)
        services_.textFieldFocused = defaultTextFieldFocused;
    resize(static_cast<int>(NotchGeometry::panelWidth), static_cast<int>(NotchGeometry::panelHeight));
    // Null when the parent is not a NotchPanel; event() looks again whenever the parent changes.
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

    // The banner is brought up to date before the springs are aimed, because retarget hands the
    // existing banner its settled width.
    for (auto signal : {&AppState::partnerOutboxChanged, &AppState::showsMoodWordChanged, &AppState::bannerChanged,
                        &AppState::hiddenUntilChanged})
        connect(&state_, signal, this, [this] {
            syncBanner();
            retarget();
        });

    // A fresh view is a closed one: a state that still counts the notch open (a view replaced
    // without its bookkeeping) learns that it is not.
    state_.setNotchOpen(false);
    // On this first call retarget finds nothing aimed yet, so the notch takes its closed size at
    // once instead of springing to it.
    syncBanner();
    retarget();
}

NotchView::~NotchView() { retire(); }

// The flag is set before anything else, so a second call returns early and setOpen is refused from
// here on. The hover wait and the ticker both lead back into this view and are stopped before the
// cards are deleted. No openChanged is emitted: only the state hears of the closing.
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

// None while closed or while the settings lie over the pages, even though tab_ keeps its value for
// the next time.
std::optional<NotchTab> NotchView::visibleTab() const {
    if (!open_ || showsSettings_)
        return std::nullopt;
    return tab_;
}

// open_ changes before openChangedTo runs, because the banner, the target size and the visible tab
// are all worked out from it. On closing it also keeps setEditing(false) from calling setOpen
// again.
void NotchView::setOpen(bool open) {
    if (retired_ || open == open_)
        return;
    open_ = open;
    openChangedTo(open);
}

void NotchView::openChangedTo(bool open) {
    // The span begins before the card is built, so the cost of building it falls inside the
    // measured time.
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
        // The page context's callbacks hold a guarded pointer: called after the view is gone, go
        // and set do nothing and get answers false.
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
        context.ticker = &ticker_;
        context.backdrop = Qt::black; // the open notch's fill under the whole card
        // The card is new for each opening and starts from the current tab and settings flag, so a
        // setTab made while closed takes effect here.
        card_ = new OpenNotchView(state_, pages_, settings_, std::move(context), tab_, showsSettings_, ticker_, this);
        // Settings are closed even when the clicked tab is already the current one: setTab then
        // returns early, and the click still brings the page back.
        connect(card_, &OpenNotchView::tabClicked, this, [this](NotchTab tab) {
            setTab(tab);
            setShowsSettings(false);
        });
        // The card begins just below the closed notch's height and is inset 14 on each side of the
        // open width, hence the 28 taken off its width.
        const double closed = geometry_.closedHeight;
        card_->setGeometry(QRect(static_cast<int>((width() - NotchLayout::openWidth) / 2 + 14), static_cast<int>(closed),
                                 static_cast<int>(NotchLayout::openWidth - 28),
                                 static_cast<int>(NotchLayout::openHeight - closed)));
        // Hidden is what makes paintEvent draw the card itself. A card still leaving from the last
        // closing is not painted during this way in, and step drops it 0.12 s after the new
        // transitionStart.
        card_->hide();
        motion_->cardComing = true;
        motion_->primed = false;
        motion_->transitionStart = now;
    } else {
        // The card fades out for a moment, inert; the state hears at once that no page shows.
        delete motion_->leaving.data();
        // At most one card fades out: an older one is deleted above. card_ is emptied so that
        // later tab and settings changes no longer reach the card that is leaving.
        if (card_) {
            card_->leave();
            card_->hide();
            motion_->leaving = card_.data();
            card_ = nullptr;
        }
        motion_->cardComing = false;
        motion_->transitionStart = now;
        // A notch closed before its card was shown forgets the request to focus the tab bar;
        // otherwise the next opening by pointer would take the focus.
        focusBarOnShow_ = false;
    }
    syncBanner();
    retarget();
    emit openChanged(open);
    emit visibleTabChanged(visibleTab());
}

// Also works while closed: the tab is kept, and visibleTabChanged then carries none.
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

// The flag lives here, and the header and card are only told of it. With no card the value waits
// for the next one, which gets it in its constructor.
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
    // An open notch shows no banner. The existing one is kept while the message id stays the same,
    // so repeated state signals do not restart it; another id, or no message, deletes it.
    const auto message = open_ ? std::nullopt : state_.visibleBanner();
    if (banner_ && (!message || banner_->message().id != message->id))
        delete banner_.data();
    if (message && !banner_) {
        // The start time comes from the state, so a banner rebuilt after the notch was opened and
        // closed carries on from its original start. Only a message without a start time begins
        // now.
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
    // The first aim jumps. Later ones spring only if the open flag, the banner id or the wing
    // width differs from the values remembered below; when springFor gives no spring, the running
    // targets stay as they are.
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
    // The width is that of the target, not of the moving notch, so the banner does not change its
    // layout on each frame. A target of 400 with a top radius of 10 leaves 400 − 20 − 24 = 356.
    if (banner_)
        banner_->setSettledWidth(target.width() - 2 * radii.top - 24);
    animate();
}

// One step runs at once, so children and regions match the new targets without waiting for the
// ticker's next frame.
void NotchView::animate() {
    step(ticker_.now());
    ticker_.run(this, [this](double now) { return step(now); });
}

// One frame of motion: lays out the children, moves the card through its phases and asks for a
// repaint. The result is true while a spring is moving or a card is still on its way in or out.
bool NotchView::step(double now) {
    Motion& m = *motion_;
    layoutChildren();
    const bool springing =
        m.width.isAnimating(now) || m.height.isAnimating(now) || m.top.isAnimating(now) || m.bottom.isAnimating(now);
    bool transition = false;
    const double t = now - m.transitionStart;
    if (m.cardComing && card_) {
        const QRectF r = notchRect();
        // Within 1 of the open size counts as grown, as a spring can take long to settle exactly.
        // Both the time and the size must be reached, or the real card, which is not clipped to
        // the outline, could stick out of a notch still growing.
        const bool grown = r.width() >= NotchLayout::openWidth - 1 && r.height() >= NotchLayout::openHeight - 1;
        if (t >= cardInDelay + cardInLength && grown) {
            m.cardComing = false;
            card_->show();
            // The order matters: each raise goes on top of the last, which leaves the pours above
            // the card and the focus ring above both.
            card_->raise();
            effectLayer_->raise();
            rings_->raise();
            if (std::exchange(focusBarOnShow_, false))
                card_->tabBar()->setFocus(Qt::TabFocusReason);
        } else {
            transition = true;
            // Once per opening, between 0.04 s and the first visible frame, the card is drawn and
            // the picture thrown away, so that the cost of a first drawing does not fall in the
            // fade. The buffer is reserved at the screen's density, though the way in draws at 1,
            // so the sharper way out needs no new one: a 600 × 400 card at density 2 reserves 1200
            // × 800.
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

bool NotchView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // A new host gets the regions at once.
        panel_ = qobject_cast<NotchPanel*>(parentWidget());
        // These remember what the former host was given, so they are emptied before the layout
        // runs for the new one.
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

// Each side grows on its own and never shrinks: a 1200 × 800 buffer asked for 600 × 900 becomes
// 1200 × 900. Growing replaces the memory, so pictures from earlier drawCard calls must no longer
// be used.
void NotchView::reserveCardBuffer(const QSizeF& pixels) {
    QImage& buffer = motion_->cardBuffer;
    const QSize size = pixels.toSize().expandedTo(buffer.size());
    if (size == buffer.size())
        return;
    buffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent); // every page faults in now
}

// The returned picture does not own its pixels: it is good only until the next drawCard or until
// the buffer grows. Its rows keep the stride of the buffer, which can be wider than the picture.
QImage NotchView::drawCard(OpenNotchView& card, double density) {
    const QSize size = (QSizeF(card.size()) * density).toSize();
    reserveCardBuffer(size);
    QImage& buffer = motion_->cardBuffer;
    // The top left of the buffer, sharing its memory.
    QImage picture(buffer.bits(), size.width(), size.height(), buffer.bytesPerLine(), buffer.format());
    picture.setDevicePixelRatio(density);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    // With DrawChildren alone the card's window background is left out, so what the card does not
    // paint stays transparent over the black notch.
    card.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

void NotchView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The density of what is painted into (a HiDPI screen, or an image when rendered).
    motion_->density = p.paintEngine()->paintDevice()->devicePixelRatioF();
    const double now = ticker_.now();
    const QRectF r = notchRect();
    const QPainterPath shape = NotchLayout::shape(r, {motion_->top.value(now), motion_->bottom.value(now)});
    // The card on its way in or out: drawn here, clipped to the notch, faded (and scaled from
    // its top on the way in).
    const Motion& m = *motion_;
    // Once the card is really visible Qt paints it as a child, and drawing it here too would
    // double it.
    OpenNotchView* card = m.cardComing ? card_.data() : m.leaving.data();
    const bool cardDrawn = card && !card->isVisible();
    // A repaint inside the shape (under the closed row's beating heart, each of its frames) is
    // all black: filled as a rectangle, the same pixels, without rasterising the whole outline.
    if (!cardDrawn && shape.contains(QRectF(event->rect())))
        p.fillRect(event->rect(), Qt::black);
    else
        p.fillPath(shape, Qt::black);

    if (cardDrawn) {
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
            // The way in draws at density 1 to keep each frame cheap while the card moves and
            // scales. The way out starts from a card seen at full sharpness, so it uses the
            // screen's density.
            const QImage picture = drawCard(*card, m.cardComing ? 1 : m.density);
            p.save();
            p.setClipPath(shape);
            p.setOpacity(opacity);
            // Smoothed where it is shrunk a little (the way in on a 1x screen); magnified about
            // twice on a HiDPI screen it is drawn plainly: smoothing costs more there, shows less.
            p.setRenderHint(QPainter::SmoothPixmapTransform, picture.devicePixelRatio() >= m.density);
            // Scaling keeps the middle of the card's top edge in place: at 0.94 a point 100 below
            // closedHeight is drawn 94 below it.
            const QPointF anchor(width() / 2.0, geometry_.closedHeight);
            p.translate(anchor);
            p.scale(scale, scale);
            p.translate(-anchor);
            p.drawImage(card->pos(), picture);
            p.restore();
        }
    }
}


// Only one pour layer exists at a time; showing another effect deletes the former. The layer is
// opaque only on a panel without a compositing manager, where each change of its shape must also
// recut the window.
void NotchView::showPours(EmojiEffect& effect) {
    delete pours_.data();
    pours_ = new PourLayer(effect, effectLayer_, &ticker_);
    pours_->setOpaque(panel_ && !panel_->isComposited());
    connect(pours_, &PourLayer::shapeChanged, this, &NotchView::updateDrawnRegion);
    layoutChildren();
    // Shown while it has glyphs to draw, hidden while idle (the layer shows and hides itself).
    pours_->setVisible(!effect.pours().isEmpty());
}

} // namespace vm
