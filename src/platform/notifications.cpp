#include "platform/notifications.h"

namespace vm {

QString Notifications::word(Authorization a) {
    switch (a) {
    case Authorization::notDetermined:
        return QStringLiteral("never asked");
    case Authorization::denied:
        return QStringLiteral("turned off");
    case Authorization::authorized:
        return QStringLiteral("allowed");
    }
    return QStringLiteral("unknown");
}

void FakeNotifications::setAuthorization(Authorization a) {
    if (a == authorization_)
        return;
    authorization_ = a;
    emit authorizationChanged();
}

Task<bool> FakeNotifications::requestAuthorization(Options options) {
    requests << options;
    if (authorization_ == Authorization::notDetermined && !dismissOnRequest)
        setAuthorization(grantOnRequest ? Authorization::authorized : Authorization::denied);
    co_return authorization_ == Authorization::authorized;
}

Task<Notifications::Authorization> FakeNotifications::askAgain(Options options) {
    requests << options;
    if (!dismissOnRequest)
        setAuthorization(grantOnRequest ? Authorization::authorized : Authorization::denied);
    co_return authorization_;
}

Task<bool> FakeNotifications::post(Request request) {
    posted << request;
    co_return postSucceeds;
}

} // namespace vm
