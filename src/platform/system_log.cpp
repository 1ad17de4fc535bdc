#include "platform/system_log.h"

#include <unistd.h>

namespace vm {

void writeSystemLog(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    // One write() per line, unbuffered; a failed or short write is dropped like any log failure.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
}

} // namespace vm
