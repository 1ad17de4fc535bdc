#include "server.h"
#include "settings.h"
#include "store.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("velmarin-cloud");

    QString error;
    const auto settings = vm::cloud::Settings::parse(app.arguments(), &error);
    if (!settings) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    vm::cloud::Store store;
    if (!store.open(settings->dataFolder, &error)) {
        std::fprintf(stderr, "velmarin-cloud: cannot open the database: %s\n", qPrintable(error));
        return 1;
    }
    vm::cloud::CloudServer server(*settings, store);
    const quint16 port = server.start(&error);
    if (!port) {
        std::fprintf(stderr, "velmarin-cloud: cannot listen on %s:%u: %s\n",
                     qPrintable(settings->listen.toString()), unsigned(settings->port), qPrintable(error));
        return 1;
    }
    if (!settings->listen.isLoopback())
        std::fprintf(stderr, "velmarin-cloud: warning: listening beyond loopback without TLS\n");
    if (settings->testFaults)
        std::fprintf(stderr, "velmarin-cloud: test faults enabled\n");
    // Tests and scripts read this one line to learn the port.
    std::printf("listening %s %u\n", qPrintable(settings->listen.toString()), unsigned(port));
    std::fflush(stdout);
    return app.exec();
}
