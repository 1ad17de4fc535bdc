#pragma once

// A notch view over a preview couple in virtual time: the hover waits, the minute boundaries and
// the banner run on the couple's VirtualClock, frames are stepped by hand, and the measuring spans
// go to a monitor of the fixture's own.

#include "notch/notch_view.h"
#include "kit/perf_monitor.h"
#include "kit/tickers.h"
#include "store/diagnostics.h"
#include "testing/state/preview_couple.h"

#include <QTemporaryDir>

#include <map>
#include <memory>

namespace vm::test {

struct NotchFixture {
    NotchFixture();
    ~NotchFixture();

    static NotchGeometry pillGeometry(); // a 1440 × 900 screen with a 180 × 32 pill

    // Builds the view (again), with pages counted per tab; `standIns` leaves every page to the view.
    NotchView& build(bool standIns = false);
    // Lets seconds of virtual time pass and delivers a frame.
    void advance(double seconds);
    AppState& state() { return couple.state(); }

    PreviewCouple couple{QStringLiteral("Ana"), QStringLiteral("Ben")};
    VirtualClock& clock = couple.clock();
    FrameTicker ticker{clock, [] { return std::unique_ptr<FrameClock>(); }};
    QTemporaryDir dir;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<PerfMonitor> perf;
    bool textFieldFocused = false;
    std::map<NotchTab, int> pagesBuilt;
    std::unique_ptr<NotchView> view;
};

} // namespace vm::test
