#pragma once

#include "platform/notifications.h"

#include <QList>

namespace vm {

// A notification centre that records what it is asked, for tests.
class FakeNotifications : public Notifications {
    Q_OBJECT

public:
    using Notifications::Notifications;

    Authorization authorization() const override { return authorization_; }
    Task<bool> requestAuthorization(Options options) override;
    Task<Authorization> askAgain(Options options) override;
    Task<bool> post(Request request) override;

    void setAuthorization(Authorization a);
    // What the next question answers (the user's choice); dismissed: no answer at all.
    bool grantOnRequest = true;
    bool dismissOnRequest = false;
    bool postSucceeds = true;
    QList<Options> requests; // every question asked, first ones and again
    QList<Request> posted;

private:
    Authorization authorization_ = Authorization::notDetermined;
};

} // namespace vm
