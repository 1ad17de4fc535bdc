#pragma once

// Small texts of the couple state's log lines.

#include "model/outbox.h"

#include <QString>

namespace vm {

// What changed from old to new, as "emojis 4→6, note, mood 😊", or "no changes". Receipt-only
// and bookkeeping fields (the set stamp of the date, the emoji lists, earlier whispers, the
// heartbeat) are never named.
QString describeChanges(const Outbox& old, const Outbox& now);

// An elapsed time: whole milliseconds and " ms" under 10 s, else whole seconds and " s".
QString elapsedText(double seconds);

// A duration as "2.0 seconds": the seconds with at least one digit after the point.
QString durationText(double seconds);

} // namespace vm
