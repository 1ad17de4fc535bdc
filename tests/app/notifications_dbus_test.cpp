// The desktop notification centre against a notification server on a private session bus: the
// protocol is the real one, the server a small stand-in that records what it is sent.

#include "platform/desktop_notifications.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace vm::test {
namespace {

// A session bus of our own, gone with the test.
class PrivateBus {
public:
    // With --nofork the daemon stays the direct child, so killing the process really ends the bus.
    // It prints its address as one line on standard output. If it cannot start or stays silent for
    // ten seconds, the address remains empty and isUp() is false.
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (daemon_.waitForReadyRead(10000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Qt keeps connections by name for the whole process. They are dropped here so that the next
    // fixture, which uses the same names, gets a connection to its own bus instead of this one.
    ~PrivateBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool isUp() const { return !address_.isEmpty(); }
    // The name is noted before connecting, so the destructor also cleans up after a failed
    // attempt.
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// The class info sets the interface name under which the slots are exported. Qt derives the D-Bus
// signature from the slot parameters, so their types and order must match what the client sends.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Posted {
        QString app, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Posted> posted;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(timeout);
        posted.append({app, summary, body, actions, hints});
        // The size is read after the append, so the first notification gets id 42 and the second
        // 43. The click test relies on that 42.
        return uint(41 + posted.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
};

// Without a daemon both connections stay unconnected. Tests about the permission alone still run
// then, while those that post skip themselves.
struct BusFixture {
    BusFixture() {
        if (!bus.isUp())
            return;
        server = bus.connect(QStringLiteral("vm-notify-server"));
        client = bus.connect(QStringLiteral("vm-notify-client"));
    }
    // The object is registered before the service name, so a client that sees the name can already
    // reach the object. If the first step fails, the name is not claimed.
    bool serve() {
        return server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                     QDBusConnection::ExportAllSlots) &&
               server.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // First member, therefore destroyed last: the fake server and both connection handles are gone
    // before the bus shuts down.
    PrivateBus bus;
    QDBusConnection server{QString()};
    QDBusConnection client{QString()};
    FakeNotificationServer fake;
    Settings settings = Settings::inMemory();
};

// Carries markup in the summary and an ampersand in the body, so a post shows which of the two
// gets escaped.
Notifications::Request joinRequest() {
    return {QStringLiteral("velmarin.join"), QStringLiteral("<b>Ben</b> wants to join ♡"),
            QStringLiteral("Open Velmarin & say yes."), true};
}

TEST(DesktopNotifications, AsksOnceThroughTheHookAndKeepsTheAnswer) {
    BusFixture f;
    DesktopNotifications centre(f.settings, f.client);
    EXPECT_EQ(centre.authorization(), Notifications::Authorization::notDetermined);
    // With no hook set there is nobody to ask: the request yields false and the state stays
    // undetermined, so a later request can still ask.
    EXPECT_FALSE(await(centre.requestAuthorization({})));
    EXPECT_EQ(centre.authorization(), Notifications::Authorization::notDetermined);

    int asked = 0;
    centre.setAsk([&asked](Notifications::Options) -> Task<std::optional<bool>> {
        ++asked;
        co_return false;
    });
    QSignalSpy changed(&centre, &Notifications::authorizationChanged);
    EXPECT_FALSE(await(centre.requestAuthorization({})));
    EXPECT_EQ(centre.authorization(), Notifications::Authorization::denied);
    EXPECT_EQ(changed.count(), 1);
    // The stored refusal answers this request; the counter stays at 1 because the hook is not
    // called again.
    EXPECT_FALSE(await(centre.requestAuthorization({})));
    EXPECT_EQ(asked, 1);

    // Another handle on the same settings reads the stored answer.
    DesktopNotifications again(f.settings, f.client);
    EXPECT_EQ(again.authorization(), Notifications::Authorization::denied);
    // Set through one handle and read through the other, which shows that the state comes from the
    // shared settings and not from a copy in each object.
    again.setAllowed(true);
    EXPECT_EQ(centre.authorization(), Notifications::Authorization::authorized);
}

// Linux has no settings pane for the permission: the question itself is the way back. A
// dismissed question (Escape, the window closed) is "not now" and never a stored refusal.
TEST(DesktopNotifications, ADismissedQuestionStoresNothingAndAskingAgainReplacesTheAnswer) {
    using A = Notifications::Authorization;
    struct Case {
        const char* what;
        std::optional<A> before; // none: never asked
        bool again;              // askAgain() rather than the first request
        std::optional<bool> answer;
        A after;
        int asked;
    };
    // The dismissed rows matter most: an empty answer leaves the state as it was, undetermined in
    // the first row and denied in the fifth. The third row shows that a first request does not
    // reopen a refusal, which takes askAgain().
    const Case cases[] = {
        {"first question dismissed", std::nullopt, false, std::nullopt, A::notDetermined, 1},
        {"first question allowed", std::nullopt, false, true, A::authorized, 1},
        {"refused: a first request asks nothing", A::denied, false, true, A::denied, 0},
        {"refused, asked again, allowed", A::denied, true, true, A::authorized, 1},
        {"refused, asked again, dismissed", A::denied, true, std::nullopt, A::denied, 1},
        {"allowed, asked again, refused", A::authorized, true, false, A::denied, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BusFixture f;
        DesktopNotifications centre(f.settings, f.client);
        // No earlier answer means that setAllowed() is not called at all, since either value would
        // be stored as a decision.
        if (c.before)
            centre.setAllowed(*c.before == A::authorized);
        int asked = 0;
        const std::optional<bool> answer = c.answer;
        centre.setAsk([&asked, answer](Notifications::Options) -> Task<std::optional<bool>> {
            ++asked;
            co_return answer;
        });
        // The two calls report differently: askAgain() gives the resulting state,
        // requestAuthorization() just whether posting is allowed.
        if (c.again)
            EXPECT_EQ(await(centre.askAgain({true, true, true})), c.after);
        else
            EXPECT_EQ(await(centre.requestAuthorization({true, true, true})), c.after == A::authorized);
        EXPECT_EQ(centre.authorization(), c.after);
        EXPECT_EQ(asked, c.asked);
        // What is stored is what another handle reads.
        EXPECT_EQ(DesktopNotifications(f.settings, f.client).authorization(), c.after);
    }
}

TEST(DesktopNotifications, PostsToTheServerOnlyWhileAllowed) {
    BusFixture f;
    if (!f.bus.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(f.serve());
    DesktopNotifications centre(f.settings, f.client);
    // The server is already running, so the missing permission is what makes this post fail, and
    // nothing reaches the bus.
    EXPECT_FALSE(await(centre.post(joinRequest())));
    EXPECT_TRUE(f.fake.posted.isEmpty());

    centre.setAllowed(true);
    EXPECT_TRUE(await(centre.post(joinRequest())));
    ASSERT_EQ(f.fake.posted.size(), 1);
    const auto& p = f.fake.posted[0];
    EXPECT_EQ(p.app, QStringLiteral("Velmarin"));
    EXPECT_EQ(p.summary, QStringLiteral("<b>Ben</b> wants to join ♡"));
    // Servers may read the body as markup; the partner's text is escaped.
    EXPECT_EQ(p.body, QStringLiteral("Open Velmarin &amp; say yes."));
    // The protocol lists actions as pairs of key and label. "default" is the click on the
    // notification itself, so its label may be empty.
    EXPECT_EQ(p.actions, (QStringList{QStringLiteral("default"), QString()}));
    EXPECT_TRUE(p.hints.contains(QStringLiteral("desktop-entry")));

    // Clicking it comes back as the request's identifier.
    QSignalSpy activated(&centre, &Notifications::activated);
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    // 42 is the id the fake server returned for the first post; the centre has to map it back to
    // the request it sent.
    signal << uint(42) << QStringLiteral("default");
    f.server.send(signal);
    // The signal travels through the daemon, so the event loop must run until it arrives; five
    // seconds is the upper limit.
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated[0][0].toString(), QStringLiteral("velmarin.join"));
}

TEST(DesktopNotifications, WithoutAServerAPostFails) {
    BusFixture f;
    if (!f.bus.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    // The bus is up but serve() is not called, so nobody owns the service name. Permission is
    // granted first, which leaves the absent server as the reason for the failure.
    DesktopNotifications centre(f.settings, f.client);
    centre.setAllowed(true);
    EXPECT_FALSE(await(centre.post(joinRequest())));
}

} // namespace
} // namespace vm::test

#include "notifications_dbus_test.moc"
