/*
 * Hands each log line to one process-wide, replaceable sink, or to qInfo while that sink is empty.
 */
#include "platform/platform_log.h"

#include <QDebug>
#include <QMutex>

namespace vm {
namespace {

QMutex sinkMutex;
PlatformLogSink& currentSink() {
    static PlatformLogSink sink;
    return sink;
}

} // namespace

PlatformLogSink setPlatformLogSink(PlatformLogSink sink) {
    QMutexLocker lock(&sinkMutex);
    return std::exchange(currentSink(), std::move(sink));
}

void platformLog(const QString& line) {
    PlatformLogSink sink;
    {
        QMutexLocker lock(&sinkMutex);
        // Copied so the call runs unlocked: a sink may log or swap sinks itself without deadlock.
        sink = currentSink();
    }
    if (sink)
        sink(line);
    else
        qInfo().noquote() << line;
}

} // namespace vm
