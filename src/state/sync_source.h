#pragma once

#include "model/json.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace vm {

// Why a sync runs. The raw value leads a sync's log lines in square brackets and is the detail
// of its fetch metric.
enum class SyncSource { launch, poll, ping, wake, live };

template <>
struct EnumNames<SyncSource> {
    static constexpr std::array<std::pair<SyncSource, const char*>, 5> table{{
        {SyncSource::launch, "launch"},
        {SyncSource::poll, "poll"},
        {SyncSource::ping, "ping"},
        {SyncSource::wake, "wake"},
        {SyncSource::live, "live"},
    }};
};

inline QString rawValue(SyncSource source) { return caseName(source); }
// Exactly the five raw values; anything else gives none.
inline std::optional<SyncSource> syncSource(QStringView raw) { return caseNamed<SyncSource>(raw); }

} // namespace vm
