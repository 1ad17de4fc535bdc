// Puts one real onboarding window on an X display, talking to a real cloud service, for the
// pairing tests: velmarin-onboarding-probe CLOUD_URL X Y (with DISPLAY set, QT_QPA_PLATFORM=xcb).
// CLOUD_URL is stored as the profile's service address, as the cloud step stores a typed one.
// The notification permission is asked by the app's own question window.
// The window is moved to X, Y. Prints "ready <window id>" once it is up, then "step <name>" on
// every step, "code <code>" once the invite code shows, "name <typed name>", "request <joiner
// name>", "found <inviter name>", "paired <partner name> <role>", "off <0|1>" when the refused
// notification screen comes or goes, "permission <word>" when the stored answer changes, and
// "finished". Answers "where <object name>" with "at <name> <x> <y>", the global centre of that
// visible widget in any of its windows ("at <name> none" when there is none), "window <object
// name>" with "window <name> <X window id>" of the window holding it ("none" likewise), and
// "state" with "state <step> <working 0|1> <off 0|1> <permission word>|<error>". Quits on "quit"
// or end of input.
#include "kit/question.h"
#include "mailbox/cloud_store.h"
#include "model/constants.h"
#include "onboarding/model/invite_mail.h"
#include "onboarding/model/onboarding_model.h"
#include "onboarding/view/onboarding_view.h"
#include "platform/cloud_database.h"
#include "platform/desktop_notifications.h"
#include "platform/login_item.h"
#include "platform/notifications.h"
#include "platform/settings.h"
#include "platform/translations.h"
#include "store/diagnostics.h"
#include "store/local_store.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace vm;

namespace {

void report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Nothing on this machine's desktop changes: the login item and the mailer are stand-ins.
class ProbeLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override { enabled = on; }
    bool enabled = false;
};

class ProbeMailer : public InviteMailer {
public:
    Task<void> send(InviteMailRequest) override { co_return; }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    installTranslations(QLocale());
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: velmarin-onboarding-probe CLOUD_URL X Y\n");
        return 2;
    }
    QTemporaryDir folder;
    LocalStore store(Settings::inMemory());
    Diagnostics::Options logOptions;
    logOptions.logsFolder = folder.filePath(QStringLiteral("logs"));
    logOptions.systemLog = [](const QString&) {};
    Diagnostics log(logOptions);
    if (const std::optional<QUrl> base = ServiceAddress::parse(args[1]))
        ServiceAddress::store(store.defaults(), *base);
    CloudDatabase::Options db;
    db.baseUrlSource = [settings = store.defaults()] { return cloudURL(settings); };
    db.token = CloudDatabase::tokenText(store.accountToken());
    CloudStore mailbox(std::make_shared<CloudDatabase>(db), 60, &log);
    // The app's own question; posting goes nowhere (no bus), so no desktop shows the join.
    DesktopNotifications notifications(Settings::inMemory(), QDBusConnection(QStringLiteral("none")));
    notifications.setAsk(&askNotificationPermission);
    ProbeLoginItem loginItem;
    ProbeMailer mailer;

    OnboardingModel::Environment env(store, &mailbox);
    env.onFinished = [] { report(QStringLiteral("finished")); };
    env.notifications = &notifications;
    env.loginItem = &loginItem;
    env.mailer = &mailer;
    env.diagnostics = &log;
    env.openUrl = [](const QUrl&) { return true; };
    env.language = QStringLiteral("en");
    OnboardingModel model(std::move(env));

    OnboardingWindow window(model);
    QObject::connect(&window, &OnboardingWindow::closeRequested, &app, &QApplication::quit);
    model.setOnAttention([&window] { window.bringToFront(); });
    QObject::connect(&model, &OnboardingModel::stepChanged, &app,
                     [](OnboardingModel::Step s) { report(QStringLiteral("step ") + OnboardingModel::stepName(s)); });
    QObject::connect(&model, &OnboardingModel::inviteCodeChanged, &app, [&model] {
        if (model.inviteCode())
            report(QStringLiteral("code ") + *model.inviteCode());
    });
    QObject::connect(&model, &OnboardingModel::pendingJoinChanged, &app, [&model] {
        if (model.pendingJoin())
            report(QStringLiteral("request ") + model.pendingJoin()->joinerName);
    });
    QObject::connect(&model, &OnboardingModel::nameChanged, &app,
                     [&model] { report(QStringLiteral("name ") + model.name()); });
    QObject::connect(&model, &OnboardingModel::foundInviteChanged, &app, [&model] {
        if (model.foundInvite())
            report(QStringLiteral("found ") + model.foundInvite()->inviterName);
    });
    QObject::connect(&model, &OnboardingModel::pairingChanged, &app, [&model] {
        if (model.pairing())
            report(QStringLiteral("paired %1 %2")
                       .arg(model.pairing()->partnerName,
                            model.pairing()->role == Pairing::Role::joiner ? QStringLiteral("joiner")
                                                                           : QStringLiteral("inviter")));
    });

    QObject::connect(&model, &OnboardingModel::notificationsOffChanged, &app,
                     [&model] { report(QStringLiteral("off %1").arg(model.notificationsOff() ? 1 : 0)); });
    QObject::connect(&notifications, &Notifications::authorizationChanged, &app, [&notifications] {
        report(QStringLiteral("permission ") + Notifications::word(notifications.authorization()));
    });
    // The visible widget of that name in any window of the app.
    auto visible = [](const QString& name) -> QWidget* {
        QWidget* found = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QWidget* w : top->findChildren<QWidget*>(name))
                if (w->isVisible())
                    found = w;
        return found;
    };

    window.present();
    window.move(args[2].toInt(), args[3].toInt());

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            app.quit();
            return;
        }
        for (const QString& line : QString::fromUtf8(buffer, static_cast<int>(n)).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList words = line.trimmed().split(u' ');
            if (words[0] == QLatin1String("quit")) {
                app.quit();
            } else if (words[0] == QLatin1String("where") && words.size() > 1) {
                QWidget* found = visible(words[1]);
                if (!found) {
                    report(QStringLiteral("at %1 none").arg(words[1]));
                    continue;
                }
                const QPoint c = found->mapToGlobal(found->rect().center());
                report(QStringLiteral("at %1 %2 %3").arg(words[1]).arg(c.x()).arg(c.y()));
            } else if (words[0] == QLatin1String("window") && words.size() > 1) {
                QWidget* found = visible(words[1]);
                report(QStringLiteral("window %1 %2")
                           .arg(words[1], found ? QString::number(found->window()->winId()) : QStringLiteral("none")));
            } else if (words[0] == QLatin1String("state")) {
                report(QStringLiteral("state %1 %2 %3 %4|%5")
                           .arg(OnboardingModel::stepName(model.step()))
                           .arg(model.isWorking() ? 1 : 0)
                           .arg(model.notificationsOff() ? 1 : 0)
                           .arg(Notifications::word(notifications.authorization()), model.error().value_or(QString())));
            }
        }
    });
    // Up once the window is mapped and laid out.
    QMetaObject::invokeMethod(
        &app, [&window] { report(QStringLiteral("ready %1").arg(window.winId())); }, Qt::QueuedConnection);
    return app.exec();
}
