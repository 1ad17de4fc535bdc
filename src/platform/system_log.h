#pragma once

#include <QString>

namespace vm {

// The system's log for the app's diagnostics lines: standard error, one line per call, written
// in one piece so lines from different threads never interleave. The journal picks it up when
// the app runs as a session service.
void writeSystemLog(const QString& line);

} // namespace vm
