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

    // Command line over environment over defaults; an error text on bad input.
    static std::optional<Settings> parse(const QStringList& args, QString* error);
};

} // namespace vm::cloud
