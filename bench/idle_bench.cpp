// What the app pays for things that run while it is left alone, measured without a display:
//   BM_StoryFrame/scale/card   one frame of the onboarding window's story column (its scene
//                              moving, the card's shadow, texts and glass around it), rendered
//                              at 1× and 2×; card=1 renders only the card (what a frame between
//                              pushes repaints), card=0 the whole column (a push's frame)
//   BM_StoryLeftAlone/slide/from/to   the story column on screen (offscreen) left alone on one
//                              slide from `from` to `to` tenths of a second after it appeared:
//                              each iteration a whole frame as the window runs it (the tick, the
//                              repaint it asks for, the flush); counters cpu_mean_ms, paints (a
//                              share of the frames) and area (device pixels repainted a frame)
//   BM_Shadow/cached           the onboarding card's shadow drawn from the kept blur (1) or
//                              blurred afresh (0); counters: cache hits and misses
//   BM_PartnerPhotoDecode      a 4096 × 4096 photo from the partner, decoded to the size shown
//                              (JPEG and PNG), against a full decode (decodeImage)
// Frames are timed one by one (p50_ms, p99_ms of wall time; cpu_* of this thread's CPU time).
// Time in the story is virtual: each frame moves it by 1/60 s.
#include "kit/shadow.h"
#include "kit/shapes.h"
#include "kit/tickers.h"
#include "onboarding/story/onboarding_story.h"
#include "state/image_bytes.h"
#include "support/frames.h"
#include "testing/platform/virtual_clock.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QImage>
#include <QPainter>


using namespace vm;
using vm::bench::Frames;
using vm::bench::report;
using vm::bench::timed;

namespace {

void BM_StoryFrame(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    const bool cardOnly = state.range(1) != 0;
    VirtualClock clock;
    FrameTicker ticker(clock, [] { return std::unique_ptr<FrameClock>(); });
    OnboardingStory story(clock, &ticker);
    story.resize(story.sizeHint());
    QImage image(story.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // The card and its border: what a frame between pushes repaints.
    const QRegion region = cardOnly ? QRegion(21, 45, story.width() - 42, 238) : QRegion(story.rect());
    Frames frames;
    for (auto _ : state) {
        clock.advance(1.0 / 60);
        timed(frames, [&] {
            QPainter p(&image);
            story.render(&p, QPoint(), region, QWidget::DrawWindowBackground);
        });
    }
    report(state, std::move(frames));
}

void BM_StoryLeftAlone(benchmark::State& state) {
    const int slide = static_cast<int>(state.range(0));
    const double from = state.range(1) / 10.0, to = state.range(2) / 10.0;
    VirtualClock clock;
    FrameTicker ticker(clock, [] { return std::unique_ptr<FrameClock>(); });
    OnboardingStory story(clock, &ticker);
    story.resize(story.sizeHint());
    story.show();
    story.setIndex(slide);
    struct Spy : QObject {
        int paints = 0;
        double area = 0;
        double ratio = 1;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                ++paints;
                for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                    area += r.width() * ratio * r.height() * ratio;
            }
            return false;
        }
    } spy;
    spy.ratio = story.devicePixelRatioF();
    const double frame = 1.0 / 60;
    auto step = [&] {
        clock.advance(frame);
        ticker.tick();
        QCoreApplication::processEvents();
    };
    // The same window once untimed, so that what is made once (pictures, fonts, kept texts) is
    // not counted; then again on a slide shown anew.
    for (int pass = 0; pass < 2; ++pass) {
        story.setIndex(slide + 1);
        story.setIndex(slide);
        while (clock.now().seconds - story.sceneStart() < from)
            step();
        if (pass == 0)
            while (clock.now().seconds - story.sceneStart() < to)
                step();
    }
    story.installEventFilter(&spy);
    Frames frames;
    for (auto _ : state) {
        if (clock.now().seconds - story.sceneStart() >= to) {
            state.PauseTiming();
            const int paints = spy.paints;
            const double area = spy.area;
            story.setIndex(slide + 1);
            story.setIndex(slide);
            QCoreApplication::processEvents();
            while (clock.now().seconds - story.sceneStart() < from)
                step();
            spy.paints = paints; // only the timed frames' paints count
            spy.area = area;
            state.ResumeTiming();
        }
        timed(frames, step);
    }
    double cpu = 0;
    for (double c : frames.cpu)
        cpu += c;
    const auto n = static_cast<double>(frames.cpu.size());
    state.counters["cpu_mean_ms"] = cpu / n;
    state.counters["paints"] = spy.paints / n;
    state.counters["area"] = spy.area / n;
    report(state, std::move(frames));
}

void BM_Shadow(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    QImage image(QSize(340, 480) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const QPainterPath card = continuousRoundedRect(QRectF(22, 46, 296, 236), 22);
    const ShadowCacheStats before = shadowCacheStats();
    Frames frames;
    for (auto _ : state) {
        if (!cached)
            clearShadowCache();
        timed(frames, [&] {
            QPainter p(&image);
            drawShadow(p, card, 14, QColor(90, 30, 50, 31), QPointF(0, 8));
        });
    }
    report(state, std::move(frames));
    const ShadowCacheStats after = shadowCacheStats();
    state.counters["hits"] = static_cast<double>(after.hits - before.hits);
    state.counters["misses"] = static_cast<double>(after.misses - before.misses);
}

QByteArray photoBytes(const char* format) {
    // A gradient, so neither encoder has an easy time of it.
    QImage image(4096, 4096, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

void BM_PartnerPhotoDecode(benchmark::State& state) {
    const char* format = state.range(0) == 0 ? "JPEG" : "PNG";
    const bool full = state.range(1) != 0;
    const QByteArray bytes = photoBytes(format);
    Frames frames;
    for (auto _ : state) {
        QImage image;
        timed(frames, [&] { image = full ? decodeImage(bytes) : decodePartnerPhoto(bytes).image; });
        if (image.isNull())
            state.SkipWithError("not decoded");
    }
    report(state, std::move(frames));
}

BENCHMARK(BM_StoryFrame)->ArgsProduct({{1, 2}, {0, 1}})->ArgNames({"scale", "card"})->Iterations(600)->Unit(benchmark::kMillisecond);
// love: two loops of its hearts; whispers: the line passing, then the conversation; emoji: two
// pours; the last three slides: most of their 8 s.
BENCHMARK(BM_StoryLeftAlone)
    ->Args({0, 0, 68})
    ->Args({1, 13, 78})
    ->Args({1, 80, 118})
    ->Args({2, 0, 44})
    ->Args({3, 0, 72})
    ->Args({4, 0, 72})
    ->Args({5, 0, 72})
    ->ArgNames({"slide", "from", "to"})
    ->Iterations(1200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shadow)->Arg(1)->Arg(0)->ArgName("cached")->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartnerPhotoDecode)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"png", "full"})->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
