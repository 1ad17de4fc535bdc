#pragma once

// The desktop's notification centre as the app needs it. Linux has no permission prompt, so the
// permission state lives in our settings and is asked through our own dialog (the `ask` hook the
// app installs); posting goes to org.freedesktop.Notifications on the session bus. The app never
// shows banners for pushes: the only notification it posts is the partner's join request.

#include "platform/task.h"

#include <QObject>
#include <QString>

#include <functional>

namespace vm {

class Notifications : public QObject {
    Q_OBJECT

public:
    enum class Authorization { notDetermined, denied, authorized };
    // What a permission request asks for.
    struct Options {
        bool alert = false;
        bool sound = false;
        bool badge = false;
    };
    struct Request {
        QString identifier; // "velmarin.join"
        QString title;
        QString body;
        bool sound = true;
    };

    using QObject::QObject;
    ~Notifications() override = default;

    virtual Authorization authorization() const = 0;
    // Asks the user (the first time; later calls answer from the stored state). True: allowed.
    // A question dismissed without an answer stores nothing: the state stays "never asked".
    virtual Task<bool> requestAuthorization(Options options) = 0;
    // Asks the user again whatever they answered before: the desktop has no settings pane for
    // this app's notifications, so the app's own question is the way back after a refusal. An
    // answer replaces the stored one; a dismissed question changes nothing. Returns the state
    // after the question.
    virtual Task<Authorization> askAgain(Options options) = 0;
    // Delivers a notification at once; false when it could not be handed to the desktop.
    virtual Task<bool> post(Request request) = 0;

    // The words the log uses for an authorization state.
    static QString word(Authorization a);

signals:
    void authorizationChanged();
    // The user clicked a posted notification.
    void activated(const QString& identifier);
};

} // namespace vm
