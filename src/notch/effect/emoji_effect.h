#pragma once

// Shows the emojis that arrive from the partner: a pour (two or three glyphs falling out of the
// closed notch, gone within two seconds) or a splash (18 to 60 glyphs rising over the whole
// screen in a click-through window just below the notch panel). One effect lives for the app's
// life; the notch view draws its pours, the splash window its splash.

#include "model/outbox.h"
#include "notch/effect/floater.h"
#include "notch/notch_geometry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vm {

class Clock;
class PerfMonitor;

// The glyphs of the running splash, oldest first, at most 120.
class Splash : public QObject {
    Q_OBJECT

public:
    static constexpr int maxGlyphs = 120;
    struct Glyph {
        Floater floater;
        double shownAt = 0; // continuous uptime when it was first shown
    };

    const QList<Glyph>& glyphs() const { return glyphs_; }
    // Appends, dropping the oldest beyond the cap.
    void append(const QList<Glyph>& glyphs);
    void clear();

signals:
    void glyphsChanged();

private:
    QList<Glyph> glyphs_;
};

class EmojiEffect : public QObject {
    Q_OBJECT

public:
    struct Pour {
        QUuid id;
        QList<Floater> floaters;
        double startedAt = 0; // continuous uptime
    };

    static constexpr double pourLength = 2.0;

    struct Environment {
        Clock* clock = nullptr;
        PerfMonitor* perf = nullptr;          // none: no spans
        EffectRandom* random = nullptr;       // none: the system's
        // The notch's screen; none (no screen) skips a splash.
        std::function<std::optional<NotchGeometry>()> geometry = [] { return NotchGeometry::current(); };
        // Whether a splash window can be translucent (a compositing manager runs).
        std::function<bool()> canSplash;
        // Makes the splash window over `screen`, hidden (the effect shows it); none: the
        // standard SplashWindow.
        std::function<QWidget*(const QRectF& screen, EmojiEffect& effect)> openWindow;
        // The device pixel ratio of the screen at `screen`; none: the ratio of the QScreen there.
        std::function<double(const QRectF& screen)> ratio;
        // Called after the splash window was shown, so the notch panel can be raised above it.
        std::function<void()> splashShown;
        // One log line (the fallback from splash to pours is said once).
        std::function<void(const QString&)> log;
    };

    explicit EmojiEffect(Environment env, QObject* parent = nullptr);
    ~EmojiEffect() override;

    // `count` partner emojis arrived; `emojis` are the ones to show, newest last.
    void play(qint64 count, const QList<SentEmoji>& emojis);
    void pour(const QString& emoji);
    void splash(const QStringList& emojis);
    // Makes the splash window for the notch's screen ahead of the first splash, hidden, with its
    // backing store allocated and written once, so that splash starts without the cost. Does
    // nothing without a screen or a compositing manager, or when the window is ready.
    void prepareSplash();

    const QList<Pour>& pours() const { return pours_; }
    Splash& glyphs() { return glyphs_; }
    const Splash& glyphs() const { return glyphs_; }
    // The window while a splash shows; none between splashes.
    QWidget* splashWindow() const { return splashing_ ? splashWindow_.data() : nullptr; }
    // The window kept hidden between splashes (and the one showing), if any.
    QWidget* keptSplashWindow() const { return splashWindow_; }
    double splashEnds() const { return splashEnds_; } // continuous uptime; -inf when idle
    Clock& clock() const { return *env_.clock; }
    double now() const;

signals:
    void poursChanged();

private:
    void watchSplash();
    // The kept window when it still fits `screen` at its current ratio; else a new one.
    QWidget* windowFor(const QRectF& screen);

    Environment env_;
    QList<Pour> pours_;
    Splash glyphs_;
    // A full-screen window is kept hidden between splashes rather than made anew: a new one
    // costs the first frame a window to create and its backing store (8 MB at 1×, 32 MB at 2×)
    // to allocate and fault in, long enough to be seen as a stall.
    QPointer<QWidget> splashWindow_;
    QRect splashScreen_;   // what the kept window was made for
    double splashRatio_ = 0;
    bool splashing_ = false;
    double splashEnds_;
    quint64 watcher_ = 0;
    bool saidNoCompositor_ = false;
};

} // namespace vm
