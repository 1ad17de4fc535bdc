// Whether anyone watches the screen, against stand-ins for the screen saver (on a private session
// bus) and logind (on a second private bus in the system bus's place): the real protocol.

#include "platform/screen_presence.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

namespace vm::test {
namespace {

// GetSessionByPID hands out this path, the session object is registered at it and
// PropertiesChanged is sent from it; all three must agree.
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");

// The class info sets the interface name on the bus, and slots and signals are exported under
// their C++ names, hence the capitals.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // Answers GetActive only. Emitting ActiveChanged does not update it, so a test sets it for the
    // state at start and emits the signal for later changes.
    bool active = false;

public slots:
    bool GetActive() { return active; }

signals:
    void ActiveChanged(bool active);
};

class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Each pid asked about, so that a test can check that the watcher asks once and about its own
    // process.
    QList<uint> askedFor;

public slots:
    QDBusObjectPath GetSessionByPID(uint pid) {
        askedFor << pid;
        return QDBusObjectPath(sessionPath);
    }
};

// The hints are read as D-Bus properties. Setting one sends nothing on the bus by itself;
// Desktop::setSession adds the signal.
class FakeLogindSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint MEMBER locked)
    Q_PROPERTY(bool IdleHint MEMBER idle)
    Q_PROPERTY(QString Type MEMBER type)

public:
    bool locked = false, idle = false;
    // A graphical session, for which the idle hint counts; one step of the logind test changes it
    // to a terminal's.
    QString type = QStringLiteral("x11");
};

struct Desktop {
    Desktop() {
        // Without both buses the connections stay unconnected, so a test checks isUp() before it
        // uses them.
        if (!sessionBus.isUp() || !systemBus.isUp())
            return;
        session = sessionBus.connect(QStringLiteral("vm-presence-session"));
        system = systemBus.connect(QStringLiteral("vm-presence-system"));
        // The services get connections of their own, so questions and signals cross the bus as
        // they would between processes.
        saverSide = sessionBus.connect(QStringLiteral("vm-presence-saver"));
        logindSide = systemBus.connect(QStringLiteral("vm-presence-logind"));
    }
    bool isUp() const { return sessionBus.isUp() && systemBus.isUp(); }
    bool serveSaver() {
        // The object is registered before the name, so whoever sees the name can already call it.
        return saverSide.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               saverSide.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }
    bool serveLogind() {
        return logindSide.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                         QDBusConnection::ExportAllSlots) &&
               logindSide.registerObject(sessionPath, &session_, QDBusConnection::ExportAllProperties) &&
               logindSide.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    // Changes the session's hints as logind does: the new values in PropertiesChanged.
    void setSession(const QVariantMap& changed) {
        // The properties change before the signal goes out, so a watcher that reads them back on
        // the signal sees the same values.
        for (auto it = changed.begin(); it != changed.end(); ++it)
            session_.setProperty(it.key().toLatin1().constData(), it.value());
        QDBusMessage signal = QDBusMessage::createSignal(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.freedesktop.login1.Session") << changed << QStringList{};
        logindSide.send(signal);
    }

    // Declared first and so destroyed last: the served objects go, then the connections, then the
    // buses they run on.
    PrivateBus sessionBus, systemBus;
    QDBusConnection session{QString()}, system{QString()}, saverSide{QString()}, logindSide{QString()};
    FakeScreenSaver saver;
    FakeLogindManager manager;
    FakeLogindSession session_;
};

// Waits (on the event loop) until the watcher says `away`.
::testing::AssertionResult becomes(ScreenPresence& presence, bool away) {
    if (QTest::qWaitFor([&] { return presence.isAway() == away; }, 5000))
        return ::testing::AssertionSuccess();
    // The wait failed, so the state is still the opposite of the one wanted.
    return ::testing::AssertionFailure() << "still " << (away ? "watched" : "away");
}

TEST(ScreenPresence, TheScreenSaverLocksAndBlanksTheScreenAndGivesItBack) {
    Desktop d;
    if (!d.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    d.saver.active = true; // already locked when the app starts
    // Served before the watcher exists, so that the question it asks at its start finds an answer.
    ASSERT_TRUE(d.serveSaver());
    ScreenPresence presence(d.session, d.system);
    QSignalSpy changes(&presence, &ScreenPresence::awayChanged);
    EXPECT_TRUE(becomes(presence, true));

    emit d.saver.ActiveChanged(false);
    EXPECT_TRUE(becomes(presence, false));
    emit d.saver.ActiveChanged(true);
    EXPECT_TRUE(becomes(presence, true));
    emit d.saver.ActiveChanged(true); // no news: no signal
    emit d.saver.ActiveChanged(false);
    EXPECT_TRUE(becomes(presence, false));
    // Away at start, back, away, back: four changes. The repeated ActiveChanged(true) would make
    // it five if it were passed on.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(changes.at(3).at(0).toBool(), false);
}

TEST(ScreenPresence, LogindsLockedAndIdleHintsOfThisProcesssSession) {
    Desktop d;
    if (!d.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(d.serveLogind());
    d.session_.idle = true; // idle at start
    ScreenPresence presence(d.session, d.system);
    EXPECT_TRUE(becomes(presence, true));
    ASSERT_EQ(d.manager.askedFor.size(), 1);
    EXPECT_EQ(d.manager.askedFor[0], static_cast<uint>(QCoreApplication::applicationPid()));

    struct Step {
        QVariantMap changed;
        bool away;
    };
    // The steps build on each other. Away means locked, or idle in a graphical session: after the
    // tty step idle stays true but no longer counts, so only LockedHint decides the last two.
    const Step steps[] = {
        {{{QStringLiteral("IdleHint"), false}}, false},
        {{{QStringLiteral("LockedHint"), true}}, true},
        {{{QStringLiteral("IdleHint"), true}}, true},
        {{{QStringLiteral("LockedHint"), false}}, true}, // still idle
        {{{QStringLiteral("IdleHint"), false}}, false},
        // A terminal's session: logind guesses idleness from the terminal, not the screen.
        {{{QStringLiteral("Type"), QStringLiteral("tty")}, {QStringLiteral("IdleHint"), true}}, false},
        {{{QStringLiteral("LockedHint"), true}}, true},
        {{{QStringLiteral("LockedHint"), false}}, false},
    };
    for (const Step& step : steps) {
        d.setSession(step.changed);
        // Each change is answered before the next: a marker change that toggles nothing would
        // not show, so each step is awaited by its own outcome and then held for a round trip.
        EXPECT_TRUE(becomes(presence, step.away)) << step.changed.firstKey().toStdString();
        // The reply to the ping follows the signal from the same connection, so once the call
        // returns the signal has arrived, and processEvents() lets the watcher handle it. When
        // IdleHint turns true while the screen is locked, becomes() passes at once on the old
        // state; only the check after this round trip sees the result of the change.
        QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), sessionPath,
                                                           QStringLiteral("org.freedesktop.DBus.Peer"),
                                                           QStringLiteral("Ping"));
        d.system.call(ping);
        QCoreApplication::processEvents();
        EXPECT_EQ(presence.isAway(), step.away) << step.changed.firstKey().toStdString();
    }
}

TEST(ScreenPresence, WithoutEitherServiceSomeoneAlwaysWatches) {
    Desktop d;
    if (!d.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    ScreenPresence presence(d.session, d.system);
    QSignalSpy changes(&presence, &ScreenPresence::awayChanged);
    QTest::qWait(200); // both questions go unanswered (no such names)
    EXPECT_FALSE(presence.isAway());
    EXPECT_EQ(changes.count(), 0);
    // Connections that were never opened must be accepted as well, and leave the screen counted as
    // watched.
    ScreenPresence noBuses{QDBusConnection(QString()), QDBusConnection(QString())};
    EXPECT_FALSE(noBuses.isAway());
}

} // namespace
} // namespace vm::test

#include "screen_presence_test.moc"
