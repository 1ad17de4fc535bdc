/*
 * Runs a helper process against an X display and talks to it over its pipes: the constructor
 * starts it, next() reads its output line by line, and the destructor asks it to quit. run()
 * starts other X clients in the same environment, and Compositor ties xcompmgr to its own
 * lifetime.
 */
#include "notch/support/x11_probe.h"

#include "support/local_hour.h"

#include <QDeadlineTimer>

namespace vm::test {

PanelProbe::PanelProbe(const QString& display, const QStringList& args) {
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("DISPLAY"), display);
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Mid-day local time: no midnight falls between the probe's today and the test's.
    env_.insert(QStringLiteral("TZ"), middayTz());
    process_.setProcessEnvironment(env_);
    process_.start(QStringLiteral(VELMARIN_PANEL_PROBE), args);
}

PanelProbe::~PanelProbe() {
    process_.write("quit\n");
    if (!process_.waitForFinished(10000))
        process_.kill();
}

QString PanelProbe::next(const QString& prefix) {
    // One deadline covers the whole call, so skipped lines do not lengthen the wait.
    const QDeadlineTimer deadline(60000); // a sanitizer build under a full parallel run starts slowly
    for (;;) {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning ||
            !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return {};
    }
}

QString PanelProbe::run(const QString& program, const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(program, args);
    // A timeout and a non-zero exit both come back empty, just like a client that printed nothing.
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

Compositor::Compositor(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process_.setProcessEnvironment(env);
    process_.start(QStringLiteral("xcompmgr"), {});
    // Waiting here settles started() before the constructor returns; it is false when xcompmgr
    // cannot be launched.
    started_ = process_.waitForStarted(10000);
}

Compositor::~Compositor() {
    process_.terminate();
    if (!process_.waitForFinished(10000))
        process_.kill();
}

QString hex(qulonglong id) {
    return QStringLiteral("0x") + QString::number(id, 16);
}

} // namespace vm::test
