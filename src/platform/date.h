#pragma once

#include <QDateTime>
#include <compare>
#include <algorithm>
#include <cmath>

namespace vm {

// A point in time as the two machines exchange it: seconds since 2001-01-01 00:00:00 UTC.
// Both sides compare these numbers, so the representation is fixed (a double), as are the
// distant past and future.
struct Date {
    double seconds = 0; // since the reference date

    static constexpr double referenceUnixOffset = 978307200.0; // 2001-01-01 in Unix time
    static constexpr Date distantPast() { return Date{-63114076800.0}; }
    static constexpr Date distantFuture() { return Date{63113904000.0}; }

    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - referenceUnixOffset}; }
    double toUnix() const { return seconds + referenceUnixOffset; }

    static Date fromQDateTime(const QDateTime& dt) {
        return fromUnix(static_cast<double>(dt.toMSecsSinceEpoch()) / 1000.0);
    }
    // Clamped to the distant past and future, so a wild value from outside cannot overflow.
    QDateTime toQDateTime() const {
        const double s = std::clamp(seconds, distantPast().seconds, distantFuture().seconds);
        return QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(std::floor((s + referenceUnixOffset) * 1000.0)), Qt::UTC);
    }

    Date adding(double s) const { return Date{seconds + s}; }
    double since(Date other) const { return seconds - other.seconds; }

    friend constexpr auto operator<=>(Date, Date) = default;
    friend constexpr bool operator==(Date, Date) = default;
};

} // namespace vm
