// Frame paint time of the emoji effect: a 60-glyph splash over a whole screen and three pours
// out of the notch, painted the way the windows paint them (only the damaged boxes, into an
// image the size of the window's backing store). Each sample is one frame at 60 Hz of virtual
// time across the whole flight.
#include "notch/effect/emoji_effect.h"
#include "notch/effect/splash_window.h"
#include "kit/tickers.h"
#include "support/latency.h"
#include "testing/platform/virtual_clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>

namespace {

using namespace vm;

// Every geometry field except the frame stays at its zero value.
NotchGeometry screen(double w, double h) {
    NotchGeometry g{};
    g.screenFrame = QRectF(0, 0, w, h);
    return g;
}

// Virtual time and a fixed seed replay the same flight on every run, so only the painting cost
// varies.
void splashFrame(benchmark::State& state) {
    const double w = state.range(0), h = state.range(1);
    const double dpr = state.range(2);
    VirtualClock clock;
    SeededRandom random(11);
    // The factory yields a null FrameClock, so the loop below drives every frame by hand.
    FrameTicker ticker(clock, [] { return std::unique_ptr<FrameClock>(); });
    EmojiEffect::Environment env;
    env.clock = &clock;
    env.random = &random;
    env.geometry = [&] { return std::optional(screen(w, h)); };
    // Assigned only in openWindow, so the splash must have opened its window before the loop calls
    // window->frame().
    QPointer<SplashWindow> window;
    env.openWindow = [&](const QRectF& r, EmojiEffect& e) {
        window = new SplashWindow(r, e, &ticker);
        return window;
    };
    EmojiEffect effect(env);
    // Sized in device pixels: 1920 × 1080 at scale 2 gives 3840 × 2160, while painting stays in
    // logical coordinates.
    QImage backing(QSize(int(w * dpr), int(h * dpr)), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(dpr);
    // Cleared once, because later frames erase only their damage and keep the other pixels.
    backing.fill(Qt::transparent);

    std::vector<double> ms;
    for (auto _ : state) {
        clock.advance(1.0 / 60);
        // Starts the first splash and each following one once no glyph is left, before the timer
        // so that the setup is not counted.
        if (effect.glyphs().glyphs().isEmpty())
            effect.splash({QStringLiteral("\U0001F618"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("\u2B50"),
                           QStringLiteral("\U0001F389"), QStringLiteral("\U0001F970"), QStringLiteral("\U0001F496"),
                           QStringLiteral("\U0001F33C"), QStringLiteral("\U0001F60A")});
        QElapsedTimer t;
        t.start();
        // Must precede lastDamage(), which is read for the frame just stepped.
        window->frame();
        const QRegion damage = window->lastDamage();
        QPainter p(&backing);
        // The bounding rectangle passed to paintGlyphs can cover gaps between the boxes; the clip
        // keeps painting out of them.
        p.setClipRegion(damage);
        // Source replaces pixels, so the transparent fill erases the old glyphs; with SourceOver
        // it would change nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : damage)
            p.fillRect(r, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        window->paintGlyphs(p, damage.boundingRect());
        p.end();
        const double elapsed = t.nsecsElapsed() / 1e6;
        // Manual time is in seconds, the samples in milliseconds: 8 ms is passed as 0.008.
        state.SetIterationTime(elapsed / 1000);
        ms.push_back(elapsed);
    }
    bench::reportLatencies(state, ms);
}
BENCHMARK(splashFrame)
    ->ArgNames({"w", "h", "scale"})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({1920, 1080, 2})
    ->Iterations(1400) // three full splashes of 7.72 s at 60 Hz
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void threePours(benchmark::State& state) {
    const double dpr = state.range(0);
    VirtualClock clock;
    SeededRandom random(5);
    FrameTicker ticker(clock, [] { return std::unique_ptr<FrameClock>(); });
    EmojiEffect::Environment env;
    env.clock = &clock;
    env.random = &random;
    EmojiEffect effect(env);
    QWidget host;
    host.resize(688, 510);
    PourLayer layer(effect, &host, &ticker);
    layer.resize(688, 510);
    // Horizontally centred: 344 is half of 688.
    layer.setAnchor({344, 32});
    QImage backing(QSize(688 * int(dpr), 510 * int(dpr)), QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(dpr);
    std::vector<double> ms;
    for (auto _ : state) {
        clock.advance(1.0 / 60);
        // Waits until every pour has ended, so the three always start together.
        if (effect.pours().isEmpty())
            for (const char* e : {"\u2764\uFE0F", "\U0001F618", "\u2B50"})
                effect.pour(QString::fromUtf8(e));
        QElapsedTimer t;
        t.start();
        // Unlike the splash, the whole image is cleared each frame, inside the timing.
        backing.fill(Qt::transparent);
        // An empty region means the whole layer; without DrawWindowBackground, its background is
        // left out.
        layer.render(&backing, QPoint(), QRegion(), QWidget::DrawChildren);
        const double elapsed = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(elapsed / 1000);
        ms.push_back(elapsed);
    }
    bench::reportLatencies(state, ms);
}
// 600 frames cover 10 s of virtual time.
BENCHMARK(threePours)->ArgName("scale")->Arg(1)->Arg(2)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
