// Paint time of the notch per frame: the open card at rest, and the notch opening and closing
// (springs, the card's way in and out), rendered at 1× and 2×. Each frame is timed on its own so
// the median and the 99th percentile can be reported (counters p50_ms and p99_ms). Time in the
// view is virtual: each frame moves it by 1/60 s, so the animation runs the same every time.
//
// Own main: the view needs a widget application (offscreen unless a platform is named).
#include "model/constants.h"
#include "support/frames.h"
#include "testing/notch/notch_preview.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>


using namespace vm;
using vm::bench::Frames;
using vm::bench::report;
using vm::bench::timed;

namespace {

// The notch with the partner's mood and an asleep status, so the header draws everything.
struct Scene : NotchPreview {
    Scene() : NotchPreview(partner()) {}
    static Outbox partner() {
        Outbox o;
        o.mood = QStringLiteral("😊");
        o.lastSeen = VirtualClock().now().adding(-20 * 60);
        return o;
    }
};

// Paints the top of the panel (where the notch can be) into a window-sized buffer.
class Painter {
public:
    explicit Painter(double scale) : image_(QSize(688, 360) * scale, QImage::Format_ARGB32_Premultiplied) {
        image_.setDevicePixelRatio(scale);
    }
    void paint(NotchView& view) {
        image_.fill(Qt::transparent);
        QPainter p(&image_);
        view.render(&p, QPoint(), QRegion(0, 0, 688, 360), QWidget::DrawChildren);
    }

private:
    QImage image_;
};

void BM_OpenCardFrame(benchmark::State& state) {
    Scene scene;
    scene.view->setOpen(true);
    scene.run(1.5);
    Painter painter(static_cast<double>(state.range(0)));
    Frames frames;
    for (auto _ : state) {
        scene.frame();
        timed(frames, [&] { painter.paint(*scene.view); });
    }
    report(state, std::move(frames));
}

void BM_OpenCloseFrame(benchmark::State& state) {
    Scene scene;
    Painter painter(static_cast<double>(state.range(0)));
    Frames frames;
    int frame = 0;
    for (auto _ : state) {
        // 0.8 s open, 0.8 s closed, over and over: every frame of both animations, the frame
        // that builds the card and the one that first draws it included.
        timed(frames, [&] {
            if (frame % 48 == 0)
                scene.view->setOpen(frame % 96 == 0);
            scene.frame(); // the springs step and the children move
            painter.paint(*scene.view);
        });
        ++frame;
    }
    report(state, std::move(frames));
}

BENCHMARK(BM_OpenCardFrame)->Arg(1)->Arg(2)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCloseFrame)->Arg(1)->Arg(2)->Iterations(960)->Unit(benchmark::kMillisecond);

} // namespace
