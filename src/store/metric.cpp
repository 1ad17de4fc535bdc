/*
 * Converts a Metric to a flat JSON object and back. Reading is strict: the required keys are
 * type-checked first, then the kind is looked up, then the optional values are parsed into one
 * shared flag, so a single bad value rejects the whole record. The kind travels as text through
 * one table that serves both directions.
 */
#include "store/metric.h"

#include <array>
#include <cmath>
#include <limits>

namespace vm {
namespace {

// Indexed by the integer value of Metric::Kind, so a new kind needs its name at the same position
// here and a larger array size.
constexpr std::array<const char16_t*, 7> kKindNames = {u"frames", u"hang",  u"arrival", u"delivered",
                                                       u"cloud",  u"step", u"ping"};

// Gives none for an absent value and for a bad one; `ok` tells them apart. It is cleared but never
// set, so one flag can gather the outcome of several calls.
std::optional<int> intValue(const QJsonValue& v, bool& ok) {
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
    // The range test must come before the cast, since converting an out-of-range double to int is
    // undefined. 12.0 gives 12; 12.5 and 3e9 clear `ok`.
    if (!v.isDouble() || std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        ok = false;
        return std::nullopt;
    }
    return static_cast<int>(d);
}

} // namespace

QString Metric::rawValue(Kind kind) {
    return QString::fromUtf16(kKindNames[static_cast<size_t>(kind)]);
}

std::optional<Metric::Kind> Metric::kindFromRaw(QStringView raw) {
    for (size_t i = 0; i < kKindNames.size(); ++i) {
        if (raw == QStringView(kKindNames[i]))
            return static_cast<Kind>(i);
    }
    return std::nullopt;
}

QJsonObject Metric::toJson() const {
    QJsonObject o{{"at", at.seconds},   {"owner", owner}, {"kind", rawValue(kind)},
                  {"name", name},       {"ms", ms},       {"device", device}};
    if (frames)
        o.insert("frames", *frames);
    if (dropped)
        o.insert("dropped", *dropped);
    if (detail)
        o.insert("detail", *detail);
    return o;
}

std::optional<Metric> Metric::fromJson(const QJsonObject& json) {
    const QJsonValue at = json.value("at"), owner = json.value("owner"), kind = json.value("kind"),
                     name = json.value("name"), ms = json.value("ms"), device = json.value("device"),
                     detail = json.value("detail");
    if (!at.isDouble() || !owner.isString() || !kind.isString() || !name.isString() ||
        !ms.isDouble() || !device.isString())
        return std::nullopt;
    const std::optional<Kind> k = kindFromRaw(kind.toString());
    if (!k)
        return std::nullopt;
    bool ok = true;
    Metric m(*k, name.toString(), ms.toDouble());
    m.at = Date{at.toDouble()};
    m.owner = owner.toString();
    m.frames = intValue(json.value("frames"), ok);
    m.dropped = intValue(json.value("dropped"), ok);
    m.device = device.toString();
    if (detail.isString())
        m.detail = detail.toString();
    else if (!detail.isUndefined() && !detail.isNull())
        ok = false;
    return ok ? std::optional<Metric>(std::move(m)) : std::nullopt;
}

} // namespace vm
