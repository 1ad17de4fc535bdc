#include <gtest/gtest.h>

#include "platform/translations.h"

#include <QApplication>
#include <QByteArray>
#include <QLocale>
#include <QThreadPool>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// VELMARIN_TEST_LOCAL_TIME="YYYY-MM-DDTHH:MM:SS" runs the binary again through
// tests/at_local_time.sh, which moves the wall clock of this process, and of every process it
// starts, to that local time (and lets it run on from there). Returns false if that fails, true
// when there is nothing to do (no time asked for, or the clock already moved).
bool runAtLocalTime(int argc, char** argv) {
    QByteArray at = qgetenv("VELMARIN_TEST_LOCAL_TIME");
    if (at.isEmpty() || qEnvironmentVariableIsSet("FAKETIME"))
        return true;
    char self[PATH_MAX] = {};
    if (!realpath("/proc/self/exe", self)) {
        std::perror("/proc/self/exe");
        return false;
    }
#ifdef VELMARIN_REAL_TIMERS
    qputenv("VELMARIN_REAL_TIMERS", VELMARIN_REAL_TIMERS);
#endif
    char shell[] = "bash";
    char script[] = VELMARIN_SOURCE_DIR "/tests/at_local_time.sh";
    std::vector<char*> args{shell, script, at.data(), self};
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    execvp(shell, args.data());
    std::perror("at_local_time.sh");
    return false;
}

} // namespace

// One application object for every test binary: widget tests need QApplication, the rest only
// its event loop. The platform is chosen by QT_QPA_PLATFORM (ctest sets offscreen).
int main(int argc, char** argv) {
    if (!runAtLocalTime(argc, argv))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    // Under a test host the diagnostics log keeps no file, so no test writes the user's logs.
    if (!qEnvironmentVariableIsSet("XCTestConfigurationFilePath"))
        qputenv("XCTestConfigurationFilePath", "velmarin-tests");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmarin-tests");
    // Texts, number grouping and plural forms are pinned to US English in every test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    vm::installTranslations(QLocale());
    const int failed = RUN_ALL_TESTS();
    // Work handed off the main thread (a kept photo's decode) may outlive the test that started
    // it; it must end before the application's destructor takes away what it uses.
    QThreadPool::globalInstance()->waitForDone();
    return failed;
}
