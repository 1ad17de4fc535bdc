/*
 * Turns arriving emojis into timed glyphs, as pours or as a splash in a full-screen window, and
 * takes them away when their time is over. Each pour removes itself through its own scheduled
 * callback. Splashes share one end time, and a single watcher waits for it before hiding the
 * window and clearing the glyphs. Start times, ends and waits all use the continuous uptime of one
 * clock, so they can be compared directly.
 */
#include "notch/effect/emoji_effect.h"

#include "notch/effect/splash_window.h"
#include "kit/perf_monitor.h"
#include "platform/clock.h"

#include <QGuiApplication>
#include <QScreen>

#include <limits>

namespace vm {

void Splash::append(const QList<Glyph>& glyphs) {
    glyphs_ += glyphs;
    // With 100 glyphs held and 60 added, the first 40 go, even if they are still in flight.
    if (glyphs_.size() > maxGlyphs)
        glyphs_.remove(0, glyphs_.size() - maxGlyphs);
    emit glyphsChanged();
}

void Splash::clear() {
    if (glyphs_.isEmpty())
        return;
    glyphs_.clear();
    emit glyphsChanged();
}

// Fills in the parts of the environment that later code uses without a check. perf, log,
// openWindow and splashShown may stay unset and are tested where they are used. The end time
// starts at minus infinity so that the first splash always sets it.
EmojiEffect::EmojiEffect(Environment env, QObject* parent)
    : QObject(parent), env_(std::move(env)), splashEnds_(-std::numeric_limits<double>::infinity()) {
    if (!env_.clock)
        env_.clock = &Clock::system();
    if (!env_.random)
        env_.random = &EffectRandom::system();
    if (!env_.canSplash)
        env_.canSplash = [] { return true; };
    if (!env_.ratio)
        env_.ratio = [](const QRectF& screen) {
            const QScreen* s = QGuiApplication::screenAt(screen.center().toPoint());
            return s ? s->devicePixelRatio() : qApp->devicePixelRatio();
        };
}

EmojiEffect::~EmojiEffect() {
    // The watcher's callback captures this without a guard, so it must be cancelled here. The
    // window refers to this effect and has to go while the members still exist.
    if (watcher_)
        env_.clock->cancel(watcher_);
    delete splashWindow_.data();
}

double EmojiEffect::now() const { return env_.clock->uptime(Clock::Kind::Continuous); }

void EmojiEffect::play(qint64 count, const QList<SentEmoji>& emojis) {
    if (emojis.isEmpty())
        return;
    // The newest emoji's mode decides the style for the whole batch.
    switch (showStyle(count, emojis.last().mode)) {
    case ShowStyle::nothing:
        return;
    case ShowStyle::splash: {
        QStringList chars;
        for (const SentEmoji& e : emojis)
            chars << e.character;
        splash(chars);
        return;
    }
    case ShowStyle::pour:
        for (const SentEmoji& e : emojis)
            pour(e.character);
        return;
    }
}

void EmojiEffect::pour(const QString& emoji) {
    Pour p{QUuid::createUuid(), pourFloaters(emoji, *env_.random), now()};
    const QUuid id = p.id;
    pours_ << std::move(p);
    emit poursChanged();
    if (env_.perf)
        env_.perf->begin(QStringLiteral("pour ") + emoji, pourLength);
    // The timer dies with the effect (the clock's callback checks the guard).
    QPointer<EmojiEffect> self(this);
    env_.clock->schedule(pourLength, Clock::Kind::Continuous, [self, id] {
        if (!self)
            return;
        const auto before = self->pours_.size();
        // Pours can overlap, so the entry is found by its id and not by its position.
        self->pours_.removeIf([&](const Pour& p) { return p.id == id; });
        if (self->pours_.size() != before)
            emit self->poursChanged();
    });
}

void EmojiEffect::splash(const QStringList& emojis) {
    if (emojis.isEmpty())
        return;
    const std::optional<NotchGeometry> geometry = env_.geometry();
    if (!geometry)
        return;
    // The check is skipped while a splash is running: its window is already up and simply takes
    // the new glyphs.
    if (!splashing_ && !env_.canSplash()) {
        // Without a compositing manager a full-screen window can't be see-through: it would
        // black out the user's work. The glyphs pour out of the notch instead.
        if (!saidNoCompositor_ && env_.log)
            env_.log(QStringLiteral("emoji: no compositing manager, splash shown as pours"));
        saidNoCompositor_ = true;
        for (const QString& e : emojis)
            pour(e);
        return;
    }
    const QList<Floater> floaters = splashFloaters(emojis, geometry->screenFrame.size(), *env_.random);
    const double length = splashLength(floaters);
    const double t = now();
    // A later splash can be the shorter one. If 60 glyphs start at 0 s they end at 7.72 s; 18 more
    // at 1 s would end at 5.36 s, so the end stays at 7.72 s.
    splashEnds_ = std::max(splashEnds_, t + length);
    if (env_.perf)
        env_.perf->begin(QStringLiteral("splash ") + emojis.join(QString()), length);
    QList<Splash::Glyph> glyphs;
    glyphs.reserve(floaters.size());
    for (const Floater& f : floaters)
        glyphs << Splash::Glyph{f, t};
    glyphs_.append(glyphs);
    // Only the first splash shows the window and starts a watcher. A second watcher would
    // overwrite the handle of the first, which could then no longer be cancelled. The flag is set
    // before the callback so that splashWindow() already returns the window there.
    if (!splashing_) {
        QWidget* window = windowFor(geometry->screenFrame);
        splashing_ = true;
        window->show();
        if (env_.splashShown)
            env_.splashShown();
        watchSplash();
    }
}

QWidget* EmojiEffect::windowFor(const QRectF& screen) {
    const QRect rect = screen.toAlignedRect();
    const double ratio = env_.ratio(screen);
    // Deleting the window also clears the QPointer, which makes the next test create a new one.
    if (splashWindow_ && (splashScreen_ != rect || splashRatio_ != ratio))
        delete splashWindow_.data(); // the screen or its density changed: its backing store is wrong
    if (!splashWindow_) {
        splashWindow_ = env_.openWindow ? env_.openWindow(screen, *this) : new SplashWindow(screen, *this);
        splashScreen_ = rect;
        splashRatio_ = ratio;
    }
    return splashWindow_;
}

void EmojiEffect::prepareSplash() {
    if (splashing_ || !env_.canSplash())
        return;
    const std::optional<NotchGeometry> geometry = env_.geometry();
    if (!geometry)
        return;
    // A window from openWindow that is of another type is still created and kept, just not
    // prepared.
    if (auto* window = qobject_cast<SplashWindow*>(windowFor(geometry->screenFrame)))
        window->prepare();
}

void EmojiEffect::watchSplash() {
    const double wait = splashEnds_ - now();
    if (wait > 0) {
        // A splash that arrived meanwhile moved the end: wait again for what is left.
        watcher_ = env_.clock->schedule(wait, Clock::Kind::Continuous, [this] {
            // This handle has fired, so it is dropped before watchSplash may store a new one.
            watcher_ = 0;
            watchSplash();
        });
        return;
    }
    splashing_ = false;
    // Hiding comes before clearing: clear() emits glyphsChanged, and a window still visible could
    // start its ticker again.
    if (splashWindow_)
        splashWindow_->hide();
    glyphs_.clear();
}

} // namespace vm
