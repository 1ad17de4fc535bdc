/*
 * Turns termination signals into ordinary calls on the event loop. The handler writes the signal
 * number as one byte into a socket pair; a notifier on the other end reads it back and passes the
 * name to the callback. The descriptors are file-wide because a signal handler can't be given an
 * object.
 */
#include "platform/quit_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vm {
namespace {

int pipeEnds[2] = {-1, -1};
constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

// Only what is safe in a signal handler: one byte into the pipe, errno kept.
void onSignal(int signal) {
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

const char* nameOf(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal";
    }
}

} // namespace

QuitSignals::QuitSignals(std::function<void(const char* name)> received, QObject* parent)
    : QObject(parent), received_(std::move(received)) {
    // On failure no handler is installed, so the signals keep their current action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0)
        return;
    // A flood of signals never blocks the handler.
    ::fcntl(pipeEnds[1], F_SETFL, ::fcntl(pipeEnds[1], F_GETFL) | O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        // One byte per activation; bytes left over fire the notifier again. SIGTERM, 15 on Linux,
        // arrives as byte 15.
        char byte = 0;
        if (::read(pipeEnds[0], &byte, 1) == 1 && received_)
            received_(nameOf(int(byte)));
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : handled)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    // Handlers go first, so that none writes to a closed descriptor.
    for (int signal : handled)
        std::signal(signal, SIG_DFL);
    notifier_.reset();
    for (int& end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace vm
