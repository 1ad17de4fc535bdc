#pragma once

// A language change starts the app again as a new instance. The running one lets go of the
// profile only once the new one reports that it runs (over the profile's local socket): should
// the new one fail to start, the person still has the running one.

#include <QObject>
#include <QTimer>

#include <functional>

namespace vm {

class Handover : public QObject {
public:
    static Handover& shared();

    // The new instance `pid` was started: once it reports, `quit` is called; when it ends first,
    // or says nothing for waitMs, this instance stays and `log` says so.
    void expect(qint64 pid, std::function<void()> quit, std::function<void(const QString&)> log, int waitMs);
    // The instance `pid` reports that it runs: true when it was expected (this instance then
    // quits, from the event loop).
    bool reported(qint64 pid);

private:
    void fail(const QString& why);

    qint64 pid_ = 0;
    std::function<void()> quit_;
    std::function<void(const QString&)> log_;
    QTimer poll_;
    int left_ = 0;
};

} // namespace vm
