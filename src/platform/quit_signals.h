#pragma once

// The signals by which Linux asks an app to end (a session logout or shutdown sends SIGTERM, a
// terminal's Ctrl+C SIGINT, a closed terminal SIGHUP) arrive on the main thread's event loop as
// a call, so the app can end the orderly way instead of being cut off mid-write.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vm {

class QuitSignals : public QObject {
public:
    // `received` gets the signal's name ("SIGTERM", ...) on the thread that made this object.
    // One per process; the signals go back to their default action when it goes.
    explicit QuitSignals(std::function<void(const char* name)> received, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    std::function<void(const char*)> received_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace vm
