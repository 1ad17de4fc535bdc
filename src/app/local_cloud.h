#pragma once

// The service on this computer. When the app's cloud address is plain http on loopback and
// nothing answers there, the app starts velmarin-cloud itself: the copy beside its own
// executable (installed) or in the build tree's server folder, listening on that address, with its
// data in the user's data folder. It runs on its own (its own session, its output in a log file
// in its data folder) and stays when the app quits, so the next launch, a relaunch after a
// language change and every other profile of this user find it answering. One per address: a
// second one could not listen there, and gives up by itself. VELMARIN_LOCAL_CLOUD=off turns this off.

#include <QString>
#include <QUrl>

namespace vm {

struct LocalCloud {
    enum class Outcome { elsewhere, answering, started, failed };
    struct Result {
        Outcome outcome = Outcome::elsewhere;
        qint64 processId = 0;
        QString line; // the log line, empty when there is nothing to say
    };

    // Where the service lives and keeps its data; every entry empty: the app's own.
    struct Options {
        QString appFolder;   // the folder of the app's executable
        QString dataFolder;  // VELMARIN_CLOUD_DATA, else $XDG_DATA_HOME/velmarin-cloud
        int startWaitMs = 8000;
    };

    // Starts the service for `cloud` when it is a loopback http address that nothing answers.
    static Result ensure(const QUrl& cloud, Options options);
    static Result ensure(const QUrl& cloud) { return ensure(cloud, Options()); }

    static bool isLocal(const QUrl& cloud);
    // True when a TCP connection to host:port is accepted within timeoutMs.
    static bool answers(const QString& host, quint16 port, int timeoutMs = 1000);
    // The service's executable for an app in appFolder; empty when there is none.
    static QString serviceBinary(const QString& appFolder);
    static QString defaultDataFolder();
    static constexpr const char* logFileName = "velmarin-cloud.log";
    // VELMARIN_LOCAL_CLOUD=off: the app starts no service.
    static constexpr const char* offVariable = "VELMARIN_LOCAL_CLOUD";
};

} // namespace vm
