/*
 * Builds the server's configuration from the command line, the environment and built-in defaults,
 * in that order of preference. The defaults sit in the struct itself, so parsing starts from a
 * default object and overwrites just the fields for which a non-empty value was given. Text
 * options are checked one by one, while plain whole numbers run through a table that pairs each
 * option with the field it fills. The first bad value ends parsing with an empty result and a
 * message in the error string, so a caller never sees a half-filled object.
 */
#include "settings.h"

#include "mail.h"

#include <QCommandLineParser>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace vm::cloud {

std::optional<Settings> Settings::parse(const QStringList& args, QString* error) {
    QCommandLineParser p;
    p.setApplicationDescription("velmarin-cloud: record database, push channel, live room and invite mail");
    p.addHelpOption();
    const QCommandLineOption listen("listen", "Address to listen on (VELMARIN_CLOUD_LISTEN).", "address");
    const QCommandLineOption port("port", "Port; 0 picks a free one (VELMARIN_CLOUD_PORT).", "port");
    const QCommandLineOption data("data", "Data folder (VELMARIN_CLOUD_DATA).", "folder");
    const QCommandLineOption spool("spool", "Mail spool folder (VELMARIN_CLOUD_SPOOL).", "folder");
    const QCommandLineOption relay("mail-relay", "SMTP relay host:port (VELMARIN_CLOUD_MAIL_RELAY).", "host:port");
    const QCommandLineOption from("mail-from", "Sender address of invite mails (VELMARIN_CLOUD_MAIL_FROM).", "address");
    const QCommandLineOption download("download-url", "Download page named in invite mails (VELMARIN_CLOUD_DOWNLOAD_URL).", "url");
    const QCommandLineOption keepalive("keepalive-ms", "Live-room ping interval in milliseconds.", "ms");
    const QCommandLineOption faults("test-faults", "Enable the test fault endpoint (tests only).");
    p.addOptions({listen, port, data, spool, relay, from, download, keepalive, faults});
    // One whole-number option: the field it writes, the smallest value accepted and, for some, an
    // environment variable as second source. A new numeric limit needs just a row in the table
    // below; registration, range check and error text follow from it.
    struct Bound {
        QCommandLineOption option;
        int Settings::*field;
        int min;
        const char* env = nullptr;
    };
    const Bound bounds[] = {
        {{"threads", "Event loops (0: one per core).", "n"}, &Settings::threads, 0},
        {{"max-connections", "Connections in total.", "n"}, &Settings::maxConnections, 1},
        {{"max-connections-per-address", "Connections per client address (default: from the total).", "n"}, &Settings::maxConnectionsPerAddress, 1},
        {{"max-body-buffer-mb", "Request bodies held while they arrive, in total (MiB).", "n"}, &Settings::maxBodyBufferMb, 1},
        {{"body-read-mb-per-s", "Request bodies read per second in total before addresses take turns (MiB).", "n"},
         &Settings::bodyReadMbPerSecond, 1},
        {{"listen-backlog", "Listen backlog.", "n"}, &Settings::listenBacklog, 1},
        {{"idle-timeout-ms", "Keep-alive connection idle time.", "ms"}, &Settings::idleTimeoutMs, 10},
        {{"room-alone-timeout-ms", "Time a live-room member may wait alone.", "ms"}, &Settings::roomAloneTimeoutMs, 10},
        {{"header-timeout-ms", "Time for a request header.", "ms"}, &Settings::headerTimeoutMs, 10},
        {{"body-timeout-ms", "Time for a request body or an answer.", "ms"}, &Settings::bodyTimeoutMs, 10},
        {{"mails-per-address", "Invite mails per hour per client address.", "n"}, &Settings::mailsPerAddress, 0},
        {{"mails-global", "Invite mails per hour in total.", "n"}, &Settings::mailsGlobal, 0},
        {{"accounts-per-address", "New accounts per hour per client address (VELMARIN_CLOUD_ACCOUNTS_PER_ADDRESS).", "n"},
         &Settings::accountsPerAddress, 0, "VELMARIN_CLOUD_ACCOUNTS_PER_ADDRESS"},
        {{"quota-mb", "Storage per account, MiB (VELMARIN_CLOUD_QUOTA_MB).", "n"}, &Settings::quotaMb, 1,
         "VELMARIN_CLOUD_QUOTA_MB"},
    };
    for (const Bound& b : bounds)
        p.addOption(b.option);
    // parse() reports a problem through its return value, where process() would print it and end
    // the program. Unknown options and missing values end up here.
    if (!p.parse(args)) {
        *error = p.errorText();
        return std::nullopt;
    }
    // Help takes the same way out as an error: an empty result with the help text in *error.
    if (p.isSet("help")) {
        *error = p.helpText();
        return std::nullopt;
    }
    // The command line wins even when its value is empty: --listen= yields an empty string here,
    // the environment is not consulted, and the default stays in force.
    const auto value = [&](const QCommandLineOption& o, const char* env) -> QString {
        if (p.isSet(o))
            return p.value(o);
        return qEnvironmentVariable(env);
    };

    Settings s;
    if (const QString v = value(listen, "VELMARIN_CLOUD_LISTEN"); !v.isEmpty()) {
        // setAddress() reads IPv4 and IPv6 literals and does no name lookup, so a host name such
        // as localhost is refused.
        if (!s.listen.setAddress(v)) {
            *error = "--listen: not an IP address: " + v;
            return std::nullopt;
        }
    }
    if (const QString v = value(port, "VELMARIN_CLOUD_PORT"); !v.isEmpty()) {
        bool ok = false;
        const uint n = v.toUInt(&ok);
        // The number is read as a wider type first, so 65536 is caught here instead of wrapping to
        // 0 in the cast below. 0 passes and stands for a free port.
        if (!ok || n > 65535) {
            *error = "--port: not a port number: " + v;
            return std::nullopt;
        }
        s.port = quint16(n);
    }
    s.dataFolder = value(data, "VELMARIN_CLOUD_DATA");
    if (s.dataFolder.isEmpty())
        s.dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/velmarin-cloud";
    s.spoolFolder = value(spool, "VELMARIN_CLOUD_SPOOL");
    // This must follow the data folder's own fallback, because the default spool lies inside it:
    // with --data /srv/v it becomes /srv/v/mail-spool.
    if (s.spoolFolder.isEmpty())
        s.spoolFolder = QDir(s.dataFolder).filePath("mail-spool");
    s.mailRelay = value(relay, "VELMARIN_CLOUD_MAIL_RELAY");
    if (!s.mailRelay.isEmpty()) {
        // The split is at the last colon, so an IPv6 host keeps its own: [::1]:25 gives port 25
        // and host [::1]. A value without a colon fails, since nothing is left for the host.
        bool ok = false;
        s.mailRelay.section(':', -1).toUShort(&ok);
        if (!ok || s.mailRelay.section(':', 0, -2).isEmpty()) {
            *error = "--mail-relay: expected host:port";
            return std::nullopt;
        }
    }
    if (const QString v = value(from, "VELMARIN_CLOUD_MAIL_FROM"); !v.isEmpty()) {
        if (!isMailAddress(v)) {
            *error = "--mail-from: not a plain e-mail address";
            return std::nullopt;
        }
        s.mailFrom = v;
    }
    if (const QString v = value(download, "VELMARIN_CLOUD_DOWNLOAD_URL"); !v.isEmpty()) {
        // The range \x00 to \x20 includes carriage return and line feed, so the address stays in
        // one piece on one line of the mail text.
        if (v.contains(QRegularExpression("[\\x00-\\x20]"))) {
            *error = "--download-url: no spaces or control characters";
            return std::nullopt;
        }
        s.downloadUrl = v;
    }
    // The ping interval has no environment variable; without the option the struct's default
    // holds.
    if (p.isSet(keepalive)) {
        bool ok = false;
        s.keepaliveMs = p.value(keepalive).toInt(&ok);
        if (!ok || s.keepaliveMs < 10) {
            *error = "--keepalive-ms: expected a number of milliseconds, at least 10";
            return std::nullopt;
        }
    }
    s.testFaults = p.isSet(faults);
    for (const Bound& b : bounds) {
        // A row without an environment name falls back to an empty string, which means the default
        // is kept.
        const QString text = p.isSet(b.option) ? p.value(b.option) : b.env ? qEnvironmentVariable(b.env) : QString();
        if (text.isEmpty())
            continue;
        bool ok = false;
        const int v = text.toInt(&ok);
        // toInt() also fails beyond the int range, so such a number is refused instead of being
        // cut. For --idle-timeout-ms, 9 and 10s are errors and 10 is accepted.
        if (!ok || v < b.min) {
            *error = QStringLiteral("--%1: expected a whole number, at least %2").arg(b.option.names().first()).arg(b.min);
            return std::nullopt;
        }
        s.*b.field = v;
    }
    return s;
}

} // namespace vm::cloud
