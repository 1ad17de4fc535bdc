/*
 * Starts one Xvfb process on the first request and gives later callers the same display name. The
 * server sits in a function-local static, whose destructor stops it at normal process exit.
 */
#include "support/x_display.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <memory>

namespace vm::test {

namespace {

struct XServer {
    QProcess process;
    QString display;
    ~XServer() {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};

} // namespace

QString privateXDisplay(int screens) {
    static std::unique_ptr<XServer> server;
    // A failed start is remembered too: the object stays with an empty display, so later calls
    // return at once and do not wait another 20 seconds.
    if (server)
        return server->display;
    if (qEnvironmentVariableIsEmpty("VELMARIN_TEST_DISPLAY"))
        return {};
    server = std::make_unique<XServer>();
    // -displayfd: the server picks a free display number and writes it once it accepts clients.
    QStringList args{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")};
    for (int screen = 0; screen < screens; ++screen)
        args << QStringLiteral("-screen") << QString::number(screen) << QStringLiteral("1920x1080x24");
    server->process.start(QStringLiteral("Xvfb"), args);
    QByteArray out;
    const QDeadlineTimer deadline(20000);
    // The number can arrive in pieces, so reading goes on to the newline; stopping early could
    // take display 12 for 1.
    while (!out.contains('\n') && server->process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        server->process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        out += server->process.readAllStandardOutput();
    }
    const QByteArray number = out.trimmed();
    if (number.isEmpty())
        return {};
    server->display = QStringLiteral(":") + QString::fromLatin1(number);
    return server->display;
}

} // namespace vm::test
