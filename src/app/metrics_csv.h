#pragma once

// The "metrics.csv" of the diagnostics export: both sides' metrics, oldest first.

#include "store/metric.h"

#include <QList>
#include <QString>

namespace vm {

struct SideMetric {
    bool partner = false; // "partner", else "me"
    Metric metric;
};

inline constexpr const char* metricsHeader = "time,side,kind,name,ms,frames,dropped,detail,device";

// The header and one quoted line per metric, sorted by time (stable: mine first on a tie).
// Text the partner's machine wrote that a spreadsheet would read as a formula (starting with
// = + - @, a tab or a carriage return) gets a leading ' so it stays text.
QString metricsCsv(QList<SideMetric> rows);
// What the file holds when a metric query failed.
QString metricsFailureCsv(const QString& errorText);
// One quoted field, quotes doubled; `inert` applies the formula guard.
QString csvField(const QString& value, bool inert);

} // namespace vm
