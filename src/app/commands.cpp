/*
 * Turns command-line options into one-line requests, performs them in the running instance and
 * reports the answer at the launch that sent them. parse makes the request text, send passes it
 * over the socket and waits, and perform, in the other process, matches the same text and calls
 * its answer callback. Replies start with "done: " or "error: ", and send picks its output stream
 * and exit code by the first. The request words and prefixes form a protocol, so both sides must
 * change together.
 */
#include "app/commands.h"

#include "app/app_delegate.h"
#include "platform/instance_lock.h"
#include "platform/task.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <cstdio>

namespace vm::commands {
namespace {

// How long the launch waits for an answer: saving diagnostics asks the cloud for the partner's
// log and measurements first.
constexpr int answerWaitMs = 60000;

// parse accepts these words and perform maps them to a Hide, so a new row works on both sides at
// once; usage() and the error text in parse spell the words out separately.
const std::pair<const char*, Hide> hideChoices[] = {
    {"1h", Hide::hour},
    {"tomorrow", Hide::untilTomorrow},
    {"back", Hide::untilBack},
};

} // namespace

Parsed parse(const QStringList& arguments) {
    Parsed parsed;
    // Keeps the first request and turns a second into an error, even a repeat of the same one:
    // "--show --show" ends as wrong, and the loop then stops.
    const auto request = [&](const QByteArray& line) {
        if (parsed.kind == Parsed::Kind::request) {
            parsed = {Parsed::Kind::wrong, {}, QStringLiteral("only one of --show, --hide, --save-diagnostics and --quit at a time")};
            return;
        }
        parsed.kind = Parsed::Kind::request;
        parsed.request = line;
    };
    for (int i = 0; i < arguments.size() && parsed.kind != Parsed::Kind::wrong; ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Wins over a request already collected, but not over an earlier error, which has
            // ended the loop.
            return {Parsed::Kind::help, {}, {}};
        } else if (a == QLatin1String("--show")) {
            request("show again"); // "show" is a second launch's request, said so in the log
        } else if (a == QLatin1String("--save-diagnostics")) {
            request("save-diagnostics");
        } else if (a == QLatin1String("--quit")) {
            request("quit");
        } else if (a == QLatin1String("--hide") || a.startsWith(QLatin1String("--hide="))) {
            // "--hide=1h" yields what follows the first "="; "--hide 1h" takes the next argument
            // and steps past it. With nothing after "--hide", value() returns an empty string,
            // which matches no choice and is reported as wrong.
            const QString how = a.contains(u'=') ? a.section(u'=', 1) : arguments.value(++i);
            bool known = false;
            for (const auto& [word, _] : hideChoices)
                known = known || how == QLatin1String(word);
            if (!known) {
                parsed = {Parsed::Kind::wrong, {}, QStringLiteral("--hide takes 1h, tomorrow or back")};
                break;
            }
            request("hide " + how.toLatin1());
        } else if (a == QLatin1String(InstanceLock::relaunchArgument)) {
            // The language change's relaunch: a start, handled by the launch itself.
        } else if (a.startsWith(QLatin1String("--"))) {
            parsed = {Parsed::Kind::wrong, {}, QStringLiteral("unknown option %1").arg(a)};
        }
        // Anything else is left to the toolkit (-platform, -display, ...).
    }
    return parsed;
}

QString usage() {
    return QStringLiteral(
        "Usage: velmarin [option]\n"
        "Without an option, starts Velmarin (or shows the one already running).\n"
        "The options below act on the Velmarin already running for this profile, as its menu does:\n"
        "  --show                     show Velmarin (also after \"Until I'm Back\")\n"
        "  --hide 1h|tomorrow|back    hide it for an hour, until tomorrow, or until shown again\n"
        "  --save-diagnostics         save the diagnostics beside the log and print where\n"
        "  --quit                     quit Velmarin\n"
        "  --help                     print this text\n");
}

void perform(AppDelegate& app, const QByteArray& request, const std::function<void(const QByteArray&)>& answer) {
    if (request == "show again") {
        app.log(QStringLiteral("command: show"));
        app.bringForward();
        answer("done: shown");
    } else if (request.startsWith("hide ")) {
        const QByteArray how = request.mid(5);
        for (const auto& [word, hide] : hideChoices) {
            if (how != word)
                continue;
            // Checked after the word is recognised, so an unknown word gets "unknown request"
            // whether paired or not.
            if (!app.menu().isPaired()) {
                answer("error: there is nothing to hide before Velmarin is paired");
                return;
            }
            app.log(QStringLiteral("command: hide ") + QString::fromLatin1(how));
            app.hide(hide);
            answer("done: hidden");
            return;
        }
        answer("error: unknown request");
    } else if (request == "save-diagnostics") {
        app.log(QStringLiteral("command: save diagnostics"));
        QPointer<AppDelegate> alive(&app);
        // The lambda captures nothing: the pointer and the callback are parameters, which the
        // coroutine keeps in its own frame, while captures would die with the temporary lambda.
        spawn([](QPointer<AppDelegate> app, std::function<void(const QByteArray&)> answer) -> Task<void> {
            co_await app->saveDiagnostics();
            // The app may be gone by the time the export is done; the QPointer is then null and
            // nothing is answered.
            if (app)
                answer("done: saved in " + QFileInfo(app->exportPath(QStringLiteral("metrics.csv")))
                                               .absolutePath()
                                               .toUtf8());
        }(alive, answer), &app);
    } else if (request == "quit") {
        app.log(QStringLiteral("command: quit"));
        answer("done: quitting");
        // As the menu's item does, once the answer is on its way.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    } else {
        answer("error: unknown request");
    }
}

int send(const QByteArray& request, const QString& socketPath, const QString& lockPath) {
    const std::optional<QByteArray> reply = askRunning(socketPath, request, answerWaitMs);
    if (!reply) {
        std::fprintf(stderr, "velmarin: Velmarin is not running for this profile, or did not answer\n");
        return 1;
    }
    const bool done = reply->startsWith("done: ");
    // Prints what follows the first space: "done: hidden" becomes "velmarin: hidden". A reply
    // without a space is printed whole, as indexOf gives -1 and mid starts at 0.
    std::fprintf(done ? stdout : stderr, "velmarin: %s\n", reply->mid(reply->indexOf(' ') + 1).constData());
    if (done && request == "quit") {
        // Returns once it has let go of the profile, so what follows may start it again.
        InstanceLock lock(lockPath);
        // A quit that was answered still exits with 1 when the lock stays held past this wait.
        if (!lock.tryLock(InstanceLock::relaunchWaitMs)) {
            std::fprintf(stderr, "velmarin: Velmarin is still running\n");
            return 1;
        }
    }
    return done ? 0 : 1;
}

} // namespace vm::commands
