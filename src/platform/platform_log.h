#pragma once

#include <QString>
#include <functional>

namespace vm {

// Where the storage layers (settings, keychain, local store) report what they did. Until the
// app installs its log, lines go to qInfo. Lines never carry secrets.
using PlatformLogSink = std::function<void(const QString& line)>;

// Replaces the sink; an empty function restores the default. Returns the previous sink.
PlatformLogSink setPlatformLogSink(PlatformLogSink sink);
void platformLog(const QString& line);

} // namespace vm
