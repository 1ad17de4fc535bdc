// The Whispers field on a real X server, typed into with the real pointer and keyboard (XTest
// through xdotool): focusing the field raises the notch's editing flag, typing keeps it up with
// the pointer elsewhere, and sending drops the focus and the flag. The page runs in a child
// process of this same binary on the xcb platform (this process is on the offscreen one).

#include "pages/support/send_couple.h"
#include "pages/whispers/whispers_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace vm::test {
namespace {

void report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The child: a Whispers page in a window of its own, reporting the editing flag, the field's
// text and the sends, until "quit" arrives on stdin.
TEST(WhispersProbe, Run) {
    if (qEnvironmentVariable("VELMARIN_PAGES_PROBE") != QStringLiteral("1"))
        GTEST_SKIP() << "started by WhispersFieldOnX11 only";
    SendCouple couple;
    PageContext context = couple.context();
    context.editing.set = [](bool editing) { report(QStringLiteral("editing %1").arg(editing ? 1 : 0)); };
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new WhispersPage(context, &window);
    layout->addWidget(page);
    QObject::connect(couple.me.get(), &AppState::myOutboxChanged, [&] {
        if (couple.me->myOutbox().message)
            report(QStringLiteral("sent ") + couple.me->myOutbox().message->text);
    });
    window.move(200, 150);
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();
    const QPoint field = page->field()->mapToGlobal(page->field()->rect().center());
    report(QStringLiteral("field %1 %2").arg(field.x()).arg(field.y()));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QEventLoop loop;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0 || QByteArray(buffer, 4) == "quit")
            loop.quit();
    });
    loop.exec();
}

class Probe {
public:
    explicit Probe(const QString& display) {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("DISPLAY"), display);
        QProcessEnvironment child = env_;
        child.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.insert(QStringLiteral("VELMARIN_PAGES_PROBE"), QStringLiteral("1"));
        process_.setProcessEnvironment(child);
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WhispersProbe.Run")});
    }
    ~Probe() {
        process_.write("quit\n");
        if (!process_.waitForFinished(10000))
            process_.kill();
    }
    // The next line starting with `prefix`; empty when the probe goes quiet or ends.
    QString next(const QString& prefix) {
        const QDeadlineTimer deadline(20000);
        for (;;) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning ||
                !process_.waitForReadyRead(int(deadline.remainingTime())))
                return {};
        }
    }
    bool xdotool(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(QStringLiteral("xdotool"), args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

private:
    QProcessEnvironment env_;
    QProcess process_;
};

TEST(WhispersFieldOnX11, TypingRaisesTheEditingFlagAndSendingDropsIt) {
    const QString display = qEnvironmentVariable("VELMARIN_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "VELMARIN_TEST_DISPLAY names no X server";
    Probe probe(display);
    const QStringList field = probe.next(QStringLiteral("field")).split(QLatin1Char(' '));
    ASSERT_EQ(field.size(), 3) << "the probe did not start";

    ASSERT_TRUE(probe.xdotool({QStringLiteral("mousemove"), field[1], field[2], QStringLiteral("click"),
                               QStringLiteral("1")}));
    EXPECT_EQ(probe.next(QStringLiteral("editing")), QStringLiteral("editing 1"));
    // The pointer leaves the page; the field keeps the keyboard, and the flag stays up.
    ASSERT_TRUE(probe.xdotool({QStringLiteral("mousemove"), QStringLiteral("1500"), QStringLiteral("900")}));
    ASSERT_TRUE(probe.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                               QStringLiteral("miss you")}));
    ASSERT_TRUE(probe.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_EQ(probe.next(QStringLiteral("sent")), QStringLiteral("sent miss you"));
    EXPECT_EQ(probe.next(QStringLiteral("editing")), QStringLiteral("editing 0"));
}

} // namespace
} // namespace vm::test
