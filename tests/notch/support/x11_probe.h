#pragma once

// Driving the probe executable (tools/gallery/panel_probe.cpp) on a real X server from the X11
// tests: the probe runs in a process of its own, since the test binary's application is on the
// offscreen platform.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vm::test {

class PanelProbe {
public:
    PanelProbe(const QString& display, const QStringList& args);
    ~PanelProbe();

    // The next line the probe prints that starts with `prefix` (its earlier lines are skipped);
    // empty when the probe goes quiet for too long or ends.
    QString next(const QString& prefix);
    // Runs an X client (xdotool, xprop, xwininfo) on the probe's display and returns its output.
    QString run(const QString& program, const QStringList& args) const;

private:
    QProcessEnvironment env_;
    QProcess process_;
};

// A compositing manager on the display for as long as it lives.
class Compositor {
public:
    explicit Compositor(const QString& display);
    ~Compositor();
    bool started() const { return started_; }

private:
    QProcess process_;
    bool started_ = false;
};

QString hex(qulonglong id);

} // namespace vm::test
