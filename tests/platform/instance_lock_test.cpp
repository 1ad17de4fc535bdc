// One instance per profile: the lock, and the socket through which a second launch asks the
// holder to show itself. A holder that died leaves a socket file that the next holder replaces;
// a relaunch waits for the holder to let go.

#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <memory>
#include <thread>

namespace vm {
namespace {

TEST(InstanceLock, ProfilesHaveSocketsOfTheirOwnThatFitASocketPath) {
    QTemporaryDir dir;
    const QString deep = dir.filePath(QString(120, QLatin1Char('d')) + QStringLiteral("/Velmarin/velmarin.lock"));
    const InstanceLock a(dir.filePath(QStringLiteral("a/Velmarin/velmarin.lock")));
    const InstanceLock b(dir.filePath(QStringLiteral("b/Velmarin/velmarin.lock")));
    const InstanceLock c(deep);
    EXPECT_NE(a.socketPath(), b.socketPath());
    EXPECT_EQ(a.socketPath(), InstanceLock(a.path()).socketPath());
    EXPECT_LT(c.socketPath().toUtf8().size(), 100); // sockaddr_un holds 108 bytes
}

TEST(InstanceLock, ASecondLaunchAsksTheHolderToShowItself) {
    QTemporaryDir dir;
    InstanceLock holder(dir.filePath(QStringLiteral("Velmarin/velmarin.lock")));
    ASSERT_TRUE(holder.tryLock());
    // A socket file left by a holder that died is replaced.
    {
        QFile stale(holder.socketPath());
        QLocalServer::removeServer(holder.socketPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    int shown = 0;
    InstanceServer server(holder.socketPath(), [&shown] { ++shown; });
    ASSERT_TRUE(server.isListening()) << server.errorText().toStdString();

    InstanceLock second(holder.path());
    EXPECT_FALSE(second.tryLock());
    EXPECT_EQ(second.holder(), QCoreApplication::applicationPid());

    // The asking side blocks, as a launch does before its event loop: the holder answers on its
    // own thread's loop here.
    bool answered = false;
    QThread* asker = QThread::create([&] { answered = askToShow(second.socketPath(), 5000); });
    asker->start();
    while (!asker->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    asker->wait();
    delete asker;
    EXPECT_TRUE(answered);
    EXPECT_EQ(shown, 1);

    // Nobody listening: no answer.
    EXPECT_FALSE(askToShow(dir.filePath(QStringLiteral("nobody.sock")), 300));
}

TEST(InstanceLock, ARelaunchWaitsForTheHolderToLetGo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmarin/velmarin.lock"));
    auto held = std::make_unique<InstanceLock>(path);
    ASSERT_TRUE(held->tryLock());
    InstanceLock waiting(path);
    EXPECT_FALSE(waiting.tryLock());
    // The holder quits a moment later, while the relaunch waits.
    std::thread quitting([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.reset();
    });
    EXPECT_TRUE(waiting.tryLock(InstanceLock::relaunchWaitMs));
    quitting.join();
}

} // namespace
} // namespace vm
