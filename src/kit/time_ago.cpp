#include "kit/time_ago.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace vm {

QString timeAgo(Date date, Date now, bool longForm) {
    const double elapsed = std::trunc(now.since(date));
    if (!(elapsed >= 60)) // also NaN, which a broken record date could give
        return QCoreApplication::translate("timeAgo", "now");
    const auto s = static_cast<long long>(std::min(elapsed, 9.0e15));
    // The locale's digits, but no grouping: a count of days reads 1200d, not 1,200d.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    if (s < 3600)
        return (longForm ? QCoreApplication::translate("timeAgo", "%1m ago")
                         : QCoreApplication::translate("timeAgo", "%1m"))
            .arg(locale.toString(s / 60));
    if (s < 86400)
        return (longForm ? QCoreApplication::translate("timeAgo", "%1h ago")
                         : QCoreApplication::translate("timeAgo", "%1h"))
            .arg(locale.toString(s / 3600));
    return (longForm ? QCoreApplication::translate("timeAgo", "%1d ago")
                     : QCoreApplication::translate("timeAgo", "%1d"))
        .arg(locale.toString(s / 86400));
}

} // namespace vm
