/*
 * Turns metric rows into CSV text in one pass: sort by time, write the header, then send each
 * value through csvField and join the results with commas. The formula guard is switched on per
 * field, so only free text in partner rows is altered. A failed query gets its own text, which
 * ends with the same header.
 */
#include "app/metrics_csv.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>

namespace vm {

namespace {

// "%.0f" as C formats it (halves to even), which Qt's own formatting does not follow.
QString printfWhole(double value) {
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return QString::fromLatin1(buffer);
}

} // namespace

QString csvField(const QString& value, bool inert) {
    QString text = value;
    static const QString leaders = QStringLiteral("=+-@\t\r");
    // With inert set, =1+"a" becomes "'=1+""a""": the apostrophe goes in first, then quotes are
    // doubled, then the outer pair is added.
    if (inert && !text.isEmpty() && leaders.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString metricsCsv(QList<SideMetric> rows) {
    // Rows with equal times keep the order the caller passed them in, so the caller decides whose
    // come first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SideMetric& a, const SideMetric& b) { return a.metric.at < b.metric.at; });
    QString out = QString::fromLatin1(metricsHeader) + QLatin1Char('\n');
    for (const SideMetric& row : rows) {
        const Metric& m = row.metric;
        const bool theirs = row.partner;
        // The order here must match the column names in metricsHeader. Absent frames or dropped
        // counts become an empty quoted field, which keeps them distinct from 0.
        const QStringList fields{
            csvField(m.at.toQDateTime().toUTC().toString(Qt::ISODateWithMs), false),
            csvField(theirs ? QStringLiteral("partner") : QStringLiteral("me"), false),
            csvField(Metric::rawValue(m.kind), false),
            csvField(m.name, theirs),
            csvField(printfWhole(m.ms), false),
            csvField(m.frames ? QString::number(*m.frames) : QString(), false),
            csvField(m.dropped ? QString::number(*m.dropped) : QString(), false),
            csvField(m.detail.value_or(QString()), theirs),
            csvField(m.device, theirs),
        };
        out += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

QString metricsFailureCsv(const QString& errorText) {
    // The error goes on a # line above the header, so the column names are still there with no
    // rows below.
    return QStringLiteral("# export failed: ") + errorText +
           QStringLiteral(" (can this computer reach Velmarin's cloud?)\n") +
           QString::fromLatin1(metricsHeader) + QLatin1Char('\n');
}

} // namespace vm
