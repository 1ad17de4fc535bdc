#pragma once

#include "platform/clock.h"
#include "platform/date.h"
#include "platform/device_info.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vm {

// One measurement, a plain value with public fields:
//     Metric m(Metric::Kind::cloud, QStringLiteral("fetch"), 182);
//     m.detail = QStringLiteral("poll");
// `at` defaults to now and `device` to this machine; an empty `owner` is filled in by
// Diagnostics::record.
struct Metric {
    // The raw values are the case names, in this order.
    enum class Kind { frames, hang, arrival, delivered, cloud, step, ping };

    Metric() = default;
    Metric(Kind kind, QString name, double ms) : kind(kind), name(std::move(name)), ms(ms) {}

    Date at = Clock::system().now();
    QString owner;
    Kind kind = Kind::frames;
    QString name;   // e.g. a span name, "fetch"
    double ms = 0;  // duration in milliseconds
    std::optional<int> frames;
    std::optional<int> dropped;
    std::optional<QString> detail;
    QString device = deviceDescription();

    friend bool operator==(const Metric&, const Metric&) = default;

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRaw(QStringView raw); // none for an unknown value

    // Keys are the field names; `at` is seconds since 2001-01-01 UTC; frames, dropped and detail
    // are left out when absent.
    QJsonObject toJson() const;
    // Every key but frames, dropped and detail is required; a value of the wrong type or an
    // unknown kind fails the whole record. Unknown keys are ignored; null reads as absent.
    static std::optional<Metric> fromJson(const QJsonObject& json);
};

} // namespace vm
