#include "api.h"
#include "mail.h"
#include "net/network.h"
#include "settings.h"
#include "state.h"

#include <QCoreApplication>
#include <csignal>
#include <malloc.h>
#include <cstdio>

int main(int argc, char** argv) {
    // Bodies and answers of large records (photos) come and go by many megabytes. Given back to the system
    // when freed, the memory the service holds follows what it keeps; glibc would raise its mmap
    // threshold after the first such buffer and keep later ones in its heaps.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("velmarin-cloud");

    QString error;
    const auto settings = vm::cloud::Settings::parse(app.arguments(), &error);
    if (!settings) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    auto store = vm::cloud::openSqliteStore(settings->dataFolder, &error);
    if (!store) {
        std::fprintf(stderr, "velmarin-cloud: cannot open the database: %s\n", qPrintable(error));
        return 1;
    }
    vm::cloud::State state(std::move(store), qint64(settings->quotaMb) << 20);
    if (!state.load(&error)) {
        std::fprintf(stderr, "velmarin-cloud: cannot open the database: %s\n", qPrintable(error));
        return 1;
    }
    state.start();
    // The Qt thread keeps only the invite mailer; the loops and the writer do everything else.
    vm::cloud::Mailer mailer(settings->spoolFolder, settings->mailRelay, settings->mailFrom, settings->downloadUrl);
    vm::cloud::PushHub push;
    boost::asio::io_context timers;
    auto timerWork = boost::asio::make_work_guard(timers);
    std::thread timerThread([&timers] { timers.run(); });
    vm::cloud::Api api(*settings, state, push, mailer, timers);
    vm::cloud::Network network(*settings, api, push);
    std::string listenError;
    const quint16 port = network.listen(&listenError);
    if (!port) {
        std::fprintf(stderr, "velmarin-cloud: cannot listen on %s:%u: %s\n",
                     qPrintable(settings->listen.toString()), unsigned(settings->port), listenError.c_str());
        std::_Exit(1);
    }
    network.start();
    if (!settings->listen.isLoopback())
        std::fprintf(stderr, "velmarin-cloud: warning: listening beyond loopback without TLS\n");
    if (settings->testFaults)
        std::fprintf(stderr, "velmarin-cloud: test faults enabled\n");
    // Tests and scripts read this one line to learn the port.
    std::printf("listening %s %u\n", qPrintable(settings->listen.toString()), unsigned(port));
    std::fflush(stdout);
    std::signal(SIGTERM, [](int) { std::_Exit(0); }); // every answered write is already durable
    std::signal(SIGPIPE, SIG_IGN);
    return app.exec();
}
