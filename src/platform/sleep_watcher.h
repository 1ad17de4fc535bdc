#pragma once

// Wake from sleep as the app needs it: one signal after the machine resumed. The desktop's
// source is logind's PrepareForSleep(false) on the system bus; tests emit woke() themselves.

#include <QObject>

namespace vm {

class SleepWatcher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void woke();
};

// logind's Manager on the system bus. Without a system bus or logind it never reports a wake,
// and isListening() says so.
class LogindSleepWatcher final : public SleepWatcher {
    Q_OBJECT

public:
    explicit LogindSleepWatcher(QObject* parent = nullptr);
    bool isListening() const { return listening_; }

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    bool listening_ = false;
};

} // namespace vm
