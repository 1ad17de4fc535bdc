#pragma once

// A notch view over a preview couple in virtual time, stepped frame by frame at 60 Hz, off
// screen: for the gallery's pictures and the benchmarks. The partner's outbox arrives by a sync,
// as it would; the pages are the stand-ins unless a factory is given.

#include "notch/notch_view.h"
#include "kit/tickers.h"
#include "testing/state/preview_couple.h"

#include <memory>

namespace vm {

class NotchPreview {
public:
    explicit NotchPreview(const Outbox& partner, PageFactory pages = {}, SettingsFactory settings = {});
    ~NotchPreview();

    // A 1440 × 900 screen without a notch, with the 180 × 32 pill.
    static NotchGeometry pillGeometry();

    // One frame: 1/60 s of virtual time passes and the animations step.
    void frame();
    void run(double seconds);

    PreviewCouple couple{QStringLiteral("Ana"), QStringLiteral("Ben")};
    FrameTicker ticker{couple.clock(), [] { return std::unique_ptr<FrameClock>(); }};
    std::unique_ptr<NotchView> view;
};

} // namespace vm
