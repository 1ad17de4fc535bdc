/*
 * Answers permission questions from preset flags and records them. The answer goes through
 * setAuthorization(), so listeners hear of a change before the asking task returns.
 */
#include "testing/platform/fake_notifications.h"

namespace vm {

void FakeNotifications::setAuthorization(Authorization a) {
    if (a == authorization_)
        return;
    // Stored before the signal, so a slot that reads authorization() sees the new value.
    authorization_ = a;
    emit authorizationChanged();
}

Task<bool> FakeNotifications::requestAuthorization(Options options) {
    requests << options;
    // A choice already made stands: once denied, this keeps returning false whatever
    // grantOnRequest says, and only askAgain() can turn it.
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
