// Two real onboarding windows on a real X server pair with each other through the real service,
// driven only with the pointer and the keyboard (XTest through xdotool): one takes the inviter's
// road, the other the joiner's. Each window runs in a probe process of its own, since this test
// binary's application is on the offscreen platform. The notification permission is answered in
// the app's own question window; the service's address is the profile's stored one, as the
// cloud step keeps it.
#include "cloud_process/cloud_process.h"

#include "support/local_hour.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QPoint>
#include <QStringList>
#include <QThread>
#include <QProcess>
#include <QTcpServer>

namespace {

class WindowProbe {
public:
    WindowProbe(const QString& display, const QString& cloud, int x, int y) {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", display);
        env_.insert("QT_QPA_PLATFORM", "xcb");
        // Mid-day local time, so the date the window offers is the same day whenever the test runs.
        env_.insert("TZ", vm::test::middayTz());
        // The profile's stored address must count, not a test's override.
        for (const char* v : {"VELMARIN_CLOUD_URL", "VELMARIN_LIVE_URL", "VELMARIN_INVITE_URL"})
            env_.remove(v);
        process_.setProcessEnvironment(env_);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(VELMARIN_ONBOARDING_PROBE, {cloud, QString::number(x), QString::number(y)});
    }
    ~WindowProbe() {
        process_.write("quit\n");
        if (!process_.waitForFinished(10000))
            process_.kill();
    }

    // The next line that starts with `prefix` (earlier lines are kept for later calls); empty
    // when the probe goes quiet for too long or ends.
    QString next(const QString& prefix, int timeoutMs = 60000) {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
            for (qsizetype i = 0; i < lines_.size(); ++i)
                if (lines_[i].startsWith(prefix)) {
                    const QString line = lines_[i];
                    lines_.removeAt(i);
                    return line;
                }
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning ||
                !process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))))
                return {};
        }
    }

    // The global centre of a visible widget of the window, by object name.
    QPoint where(const QString& name) {
        process_.write(("where " + name + "\n").toUtf8());
        const QStringList at = next("at " + name + " ").split(' ');
        if (at.size() != 4)
            return {-1, -1};
        return {at[2].toInt(), at[3].toInt()};
    }

    // Waits until the widget shows, then clicks it with the real pointer.
    bool click(const QString& name) {
        const QDeadlineTimer deadline(30000);
        QPoint at = where(name);
        while (at.x() < 0 && !deadline.hasExpired()) {
            QThread::msleep(100); // the widget is built by the next model change
            at = where(name);
        }
        if (at.x() < 0)
            return false;
        return xdotool(QStringList{"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }
    // Types on the keyboard into this window: the keyboard goes to the window that has the X
    // input focus, which nothing else gives it here (no window manager runs).
    bool type(const QString& text) {
        return xdotool({"windowfocus", "--sync", window_}) && xdotool({"type", "--delay", "20", text});
    }
    // Up, and which X window it is.
    bool ready() {
        window_ = next("ready ").section(' ', 1);
        return !window_.isEmpty();
    }
    bool key(const QString& key) {
        return xdotool({"windowfocus", "--sync", window_}) && xdotool({"key", key});
    }
    // A key in the window that holds the named widget (the question has a window of its own).
    bool keyIn(const QString& name, const QString& key) {
        const QDeadlineTimer deadline(30000);
        QString id;
        while ((id = windowOf(name)) == "none" && !deadline.hasExpired())
            QThread::msleep(100);
        return id != "none" && !id.isEmpty() && xdotool({"windowfocus", "--sync", id}) && xdotool({"key", key});
    }
    // Waits until no visible widget has that name (a window that went away).
    bool gone(const QString& name) {
        const QDeadlineTimer deadline(30000);
        while (where(name).x() >= 0)
            if (deadline.hasExpired())
                return false;
            else
                QThread::msleep(100);
        return true;
    }

    QString state() {
        process_.write("state\n");
        return next("state ");
    }
    // On the name step: the name typed into its field, and Return, on to the notification step.
    bool giveName(const QString& name) {
        return click("nameField") && type(name) && next("name " + name) == "name " + name && key("Return") &&
               next("step") == "step notifications";
    }
    // The primary button on the notification step, then the question's "Allow".
    bool allowNotifications() { return click("primaryButton") && click("questionYes") && gone("questionYes"); }

private:
    QString windowOf(const QString& name) {
        process_.write(("window " + name + "\n").toUtf8());
        return next("window " + name + " ").section(' ', 2);
    }
    bool xdotool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start("xdotool", args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

    QProcessEnvironment env_;
    QProcess process_;
    QStringList lines_;
    QString window_;
};

TEST(OnboardingOnX11, InviterAndJoinerWindowsPairThroughTheService) {
    const QString display = vm::test::privateXDisplay();
    if (display.isEmpty())
        GTEST_SKIP() << "VELMARIN_TEST_DISPLAY names no X server";
    vm::test::CloudProcess::Options quiet;
    quiet.showLog = false;
    vm::test::CloudProcess cloud(quiet);
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();

    WindowProbe ada(display, cloud.httpBase(), 40, 40);
    WindowProbe bo(display, cloud.httpBase(), 880, 560);
    ASSERT_TRUE(ada.ready()) << "the inviter's window did not come up";
    ASSERT_TRUE(bo.ready()) << "the joiner's window did not come up";

    // The inviter: "Get Started", a name, Return, "Allow Notifications": the code shows.
    ASSERT_TRUE(ada.click("primaryButton"));
    ASSERT_EQ(ada.next("step").toStdString(), "step name");
    ASSERT_TRUE(ada.giveName("Ada")) << ada.state().toStdString();
    ASSERT_TRUE(ada.allowNotifications());
    ASSERT_EQ(ada.next("step").toStdString(), "step invite");
    const QString code = ada.next("code ").section(' ', 1);
    ASSERT_EQ(code.size(), 6) << ada.state().toStdString();

    // The joiner: "I Have an Invite Code", a name, notifications, then the code typed in lower
    // case with a hyphen, as people do; the field makes it the code.
    ASSERT_TRUE(bo.click("inviteCodeButton"));
    ASSERT_EQ(bo.next("step").toStdString(), "step name");
    ASSERT_TRUE(bo.giveName("Bo")) << bo.state().toStdString();
    ASSERT_TRUE(bo.allowNotifications());
    ASSERT_EQ(bo.next("step").toStdString(), "step join");
    ASSERT_TRUE(bo.click("codeField"));
    ASSERT_TRUE(bo.type(code.left(3).toLower() + "-" + code.mid(3).toLower()));
    ASSERT_TRUE(bo.key("Return")); // looks the code up
    // The inviter's name shows; "Yes, Ask to Join".
    ASSERT_EQ(bo.next("found ").toStdString(), "found Ada") << bo.state().toStdString();
    ASSERT_TRUE(bo.click("primaryButton"));

    // The inviter sees the request and says yes.
    ASSERT_EQ(ada.next("request ").toStdString(), "request Bo");
    ASSERT_TRUE(ada.click("approveButton"));
    ASSERT_EQ(ada.next("paired ").toStdString(), "paired Bo inviter");
    ASSERT_EQ(ada.next("step").toStdString(), "step date");
    ASSERT_EQ(bo.next("paired ").toStdString(), "paired Ada joiner");
    ASSERT_EQ(bo.next("step").toStdString(), "step login");

    // Both finish: the inviter through the date and login steps, the joiner through login.
    ASSERT_TRUE(ada.click("primaryButton"));
    ASSERT_EQ(ada.next("step").toStdString(), "step login");
    for (WindowProbe* side : {&ada, &bo}) {
        ASSERT_TRUE(side->click("primaryButton"));
        ASSERT_EQ(side->next("step").toStdString(), "step done");
        ASSERT_TRUE(side->click("primaryButton"));
        ASSERT_FALSE(side->next("finished").isEmpty());
    }
}

// Two new profiles as a person meets them: the inviter's profile points at no service, sees the
// cloud step and takes the service's address typed into it; the joiner first dismisses the
// notification question (not now), then refuses, then allows through "Ask Again". Both pair.
TEST(OnboardingOnX11, ATypedServiceAddressAndASecondAskStillPair) {
    const QString display = vm::test::privateXDisplay();
    if (display.isEmpty())
        GTEST_SKIP() << "VELMARIN_TEST_DISPLAY names no X server";
    vm::test::CloudProcess::Options quiet;
    quiet.showLog = false;
    vm::test::CloudProcess cloud(quiet);
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    // An address where nothing listens: a port the system just handed out and took back.
    QTcpServer free;
    ASSERT_TRUE(free.listen(QHostAddress::LocalHost));
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(free.serverPort());
    free.close();

    WindowProbe ada(display, nowhere, 40, 40);
    WindowProbe bo(display, cloud.httpBase(), 880, 560);
    ASSERT_TRUE(ada.ready()) << "the inviter's window did not come up";
    ASSERT_TRUE(bo.ready()) << "the joiner's window did not come up";

    // The inviter: "Get Started" finds no service; the service's address typed into the cloud
    // step's field over the one it tried; Return checks there and moves on by itself.
    ASSERT_TRUE(ada.click("primaryButton"));
    ASSERT_EQ(ada.next("step").toStdString(), "step icloud");
    ASSERT_TRUE(ada.click("addressField"));
    ASSERT_TRUE(ada.key("ctrl+a"));
    ASSERT_TRUE(ada.type(cloud.httpBase()));
    ASSERT_TRUE(ada.key("Return"));
    ASSERT_EQ(ada.next("step").toStdString(), "step name") << ada.state().toStdString();
    ASSERT_TRUE(ada.giveName("Ada")) << ada.state().toStdString();
    ASSERT_TRUE(ada.allowNotifications());
    ASSERT_EQ(ada.next("step").toStdString(), "step invite");
    const QString code = ada.next("code ").section(' ', 1);
    ASSERT_EQ(code.size(), 6) << ada.state().toStdString();

    // The joiner reaches the notification step.
    ASSERT_TRUE(bo.click("inviteCodeButton"));
    ASSERT_EQ(bo.next("step").toStdString(), "step name");
    ASSERT_TRUE(bo.giveName("Bo")) << bo.state().toStdString();
    // Escape on the question: not now. Nothing is stored and the step still offers to allow.
    ASSERT_TRUE(bo.click("primaryButton"));
    ASSERT_TRUE(bo.keyIn("questionYes", "Escape"));
    ASSERT_TRUE(bo.gone("questionYes"));
    EXPECT_EQ(bo.state().toStdString(), "state notifications 0 0 never asked|");
    // "Don't Allow": refused, and the screen says how to ask again.
    ASSERT_TRUE(bo.click("primaryButton"));
    ASSERT_TRUE(bo.click("questionNo"));
    ASSERT_EQ(bo.next("permission ").toStdString(), "permission turned off");
    ASSERT_EQ(bo.next("off ").toStdString(), "off 1");
    // "Ask Again", then "Allow": on to the code within the watch's second.
    ASSERT_TRUE(bo.allowNotifications());
    ASSERT_EQ(bo.next("permission ").toStdString(), "permission allowed");
    ASSERT_EQ(bo.next("step", 5000).toStdString(), "step join");

    ASSERT_TRUE(bo.click("codeField"));
    ASSERT_TRUE(bo.type(code));
    ASSERT_TRUE(bo.key("Return"));
    ASSERT_EQ(bo.next("found ").toStdString(), "found Ada") << bo.state().toStdString();
    ASSERT_TRUE(bo.click("primaryButton"));
    ASSERT_EQ(ada.next("request ").toStdString(), "request Bo");
    ASSERT_TRUE(ada.click("approveButton"));
    ASSERT_EQ(ada.next("paired ").toStdString(), "paired Bo inviter");
    ASSERT_EQ(bo.next("paired ").toStdString(), "paired Ada joiner");
}

} // namespace
