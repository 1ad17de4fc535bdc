#pragma once

// The app's updater: only when the build names a release key (VELMARIN_UPDATE_PUBLIC_KEY) is
// there a controller. It reads a signed feed (platform/update_feed.h) at start, once a day and
// when the user asks; a newer build is offered by opening its download page. A feed that is not
// signed by the release key is refused and logged.

#include "platform/task.h"
#include "platform/update_feed.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace vm {

class Clock;
class Diagnostics;

class Updates : public QObject {
    Q_OBJECT

public:
    static constexpr double checkEvery = 86400;

    struct Options {
        QByteArray publicKey; // 32 bytes; anything else: no controller
        QUrl feed;
        qint64 currentBuild = 0;
        Clock* clock = nullptr;
        Diagnostics* diagnostics = nullptr;
        // Offers a newer build; true: the user wants its download page.
        std::function<Task<bool>(const UpdateFeed& feed)> offer;
        // Tells the user after a check they asked for that nothing newer exists.
        std::function<void()> upToDate;
        std::function<void(const QUrl& url)> openUrl;
    };

    // Logs whether updates are on.
    explicit Updates(Options options, QObject* parent = nullptr);
    ~Updates() override;

    bool hasController() const { return controller_; }
    // Starts the checks in the background (the first one now).
    void start();
    // One check; `userInitiated` answers even when nothing newer exists. The feed read, or none.
    Task<std::optional<UpdateFeed>> checkNow(bool userInitiated);
    // The user's "Check for Updates…": a check that answers either way, in its own task.
    void checkFromUser();

private:
    void scheduleNext();

    Options o_;
    bool controller_ = false;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<QObject> taskContext_;
};

} // namespace vm
