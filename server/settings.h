#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

namespace vm::cloud {

struct Settings {
    QHostAddress listen = QHostAddress::LocalHost;
    quint16 port = 8787;
    QString dataFolder;    // default: XDG data folder + "/velmarin-cloud"
    QString spoolFolder;   // default: dataFolder + "/mail-spool"
    QString mailRelay;     // "host:port"; empty: spool
    QString mailFrom = QStringLiteral("invite@velmarin.invalid");
    QString downloadUrl = QStringLiteral("https://velmarin.app/download");
    int keepaliveMs = 10000;
    bool testFaults = false;

    // The network core and its bounds against clients that do not play fair.
    int threads = 0;                        // event loops; 0: one per core
    int maxConnections = 200000;            // in total; idle keep-alive ones are dropped first
    int maxConnectionsPerAddress = 0;       // per client address; 0: derived from the total
    int maxBodyBufferMb = 1024;             // request bodies held as they arrive, in total
    int bodyReadMbPerSecond = 512;          // past this, client addresses take turns reading bodies
    int listenBacklog = 65535;              // a mass reconnect after a restart must not be refused
    int idleTimeoutMs = 60000;              // keep-alive connection without a request
    // A room member whose partner has not come; the per-address cap already bounds sockets, so
    // this only frees a seat now and then: an app alone in its room rejoins once an hour.
    int roomAloneTimeoutMs = 3600000;
    int headerTimeoutMs = 10000;            // from the first byte to the end of the header
    int bodyTimeoutMs = 120000;             // the body of a request, or writing an answer
    int mailsPerSender = 10;                // invite mails per hour
    int mailsPerAddress = 20;
    int mailsGlobal = 2000;
    int accountsPerAddress = 1000;          // new accounts per hour per client address
    int quotaMb = 64;                       // the records of one account, in MiB of fields text

    // Command line over environment over defaults; an error text on bad input.
    static std::optional<Settings> parse(const QStringList& args, QString* error);
};

} // namespace vm::cloud
