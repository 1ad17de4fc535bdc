/*
 * Fetches the update feed, has openUpdateFeed check it against the release key, and compares its
 * build number with the running one. start runs a check and then books the next start, which makes
 * the repeating chain; checkFromUser runs a single check outside that chain. Without a 32-byte key
 * no network manager is made, and the other methods rely on controller_ to stay away from it.
 */
#include "app/updates.h"

#include "platform/clock.h"
#include "store/diagnostics.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vm {

Updates::Updates(Options options, QObject* parent)
    : QObject(parent), o_(std::move(options)), taskContext_(std::make_unique<QObject>()) {
    controller_ = o_.publicKey.size() == 32;
    if (!controller_) {
        o_.diagnostics->log(QStringLiteral("updates: off (no release key yet, or a Debug build)"));
        return;
    }
    network_ = std::make_unique<QNetworkAccessManager>();
    o_.diagnostics->log(QStringLiteral("updates: checking ") +
                        (o_.feed.isValid() && !o_.feed.isEmpty() ? o_.feed.toString() : QStringLiteral("?")));
}

Updates::~Updates() {
    // The context of the spawned checks goes first, while the options and network manager they use
    // still exist.
    taskContext_.reset();
}

void Updates::start() {
    if (!controller_)
        return;
    // The object is passed as a parameter, not captured: a coroutine's frame keeps its parameters,
    // while captures would die with the temporary lambda at the first suspension.
    spawn([](Updates* self) -> Task<void> {
        co_await self->checkNow(false);
        // Booked only after the check has ended, including any wait for the user's answer to an
        // offer, so scheduled checks don't overlap each other.
        self->scheduleNext();
    }(this), taskContext_.get());
}

void Updates::checkFromUser() {
    spawn([](Updates* self) -> Task<void> { co_await self->checkNow(true); }(this), taskContext_.get());
}

void Updates::scheduleNext() {
    // The clock may call back after this object is gone; the QPointer is null by then and the
    // chain stops.
    QPointer<Updates> self(this);
    o_.clock->schedule(checkEvery, Clock::Kind::Continuous, [self] {
        if (self)
            self->start();
    });
}

Task<std::optional<UpdateFeed>> Updates::checkNow(bool userInitiated) {
    if (!controller_ || !o_.feed.isValid() || o_.feed.isEmpty())
        co_return std::nullopt;
    QNetworkRequest request(o_.feed);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> reply(network_->get(request));
    co_await finished(reply.get(), *o_.clock);
    if (reply->error() != QNetworkReply::NoError) {
        o_.diagnostics->log(QStringLiteral("updates: check FAILED: ") + reply->errorString());
        co_return std::nullopt;
    }
    QString why;
    // At most 1 MiB (1 << 20 bytes) of the reply is read, so a longer feed reaches the check cut
    // short.
    const std::optional<UpdateFeed> feed = openUpdateFeed(reply->read(1 << 20), o_.publicKey, &why);
    if (!feed) {
        o_.diagnostics->log(QStringLiteral("updates: feed refused (") + why + QStringLiteral(")"));
        co_return std::nullopt;
    }
    // Only the build number decides; the version is just for display. An equal or lower build
    // counts as nothing newer.
    if (feed->build > o_.currentBuild) {
        o_.diagnostics->log(QStringLiteral("updates: %1 (%2) is available").arg(feed->version).arg(feed->build));
        if (o_.offer && co_await o_.offer(*feed) && o_.openUrl)
            o_.openUrl(feed->download);
    } else if (userInitiated && o_.upToDate) {
        o_.upToDate();
    }
    // The feed is returned even when it is not newer or the offer was declined; none means the
    // check itself did not succeed.
    co_return feed;
}

} // namespace vm
