// The service's push channel as the delegate hears it: the registration, its failures, and
// pings that start a sync.
#include "app/app_delegate.h"

#include "platform/clock.h"
#include "platform/cloud_push.h"
#include "store/diagnostics.h"

#include <QCryptographicHash>

#include <algorithm>

namespace vm {

void AppDelegate::registeredForPings(const QString& token) {
    log(QStringLiteral("registered for pings (token \u2026") + token.right(6) + QStringLiteral(")"));
}

void AppDelegate::registrationFailed(const QString& error) {
    log(QStringLiteral("ping registration FAILED: ") + error);
}

void AppDelegate::setBadge(int badge) {
    badge = std::max(0, badge);
    if (badge == badge_)
        return;
    badge_ = badge;
    emit badgeChanged(badge_);
}

void AppDelegate::handlePing(const QString& subscriptionId) {
    const QString id = subscriptionId.isEmpty() ? QStringLiteral("unknown") : subscriptionId;
    Metric m(Metric::Kind::ping, QStringLiteral("ping"), 0);
    m.at = s_.clock->now();
    m.detail = id;
    log(QStringLiteral("ping received (subscription ") + id + QStringLiteral(")"), m);
    setBadge(0);
    if (state_)
        state_->requestSync(SyncSource::ping);
}

void AppDelegate::listen(CloudPushChannel& channel, const QString& token) {
    // The token is a secret: only a digest of it names this registration in the log.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
    auto registered = std::make_shared<bool>(false);
    // The channel tries again with a back-off; the same failure again says nothing new.
    auto lastFailure = std::make_shared<QString>();
    connect(&channel, &CloudPushChannel::readyChanged, this, [this, name, registered, lastFailure](bool ready) {
        if (ready)
            lastFailure->clear();
        if (ready && !*registered) {
            *registered = true;
            registeredForPings(name);
        }
    });
    connect(&channel, &CloudPushChannel::failed, this, [this, lastFailure](const QString& error) {
        if (error == *lastFailure)
            return;
        *lastFailure = error;
        registrationFailed(error);
    });
    connect(&channel, &CloudPushChannel::pushed, this, [this](const QString& id, bool badge) {
        if (badge)
            setBadge(badge_ + 1);
        handlePing(id);
    });
}

} // namespace vm
