#include <gtest/gtest.h>

#include "platform/translations.h"

#include <QApplication>
#include <QLocale>

// One application object for every test binary: widget tests need QApplication, the rest only
// its event loop. The platform is chosen by QT_QPA_PLATFORM (ctest sets offscreen).
int main(int argc, char** argv) {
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
    return RUN_ALL_TESTS();
}
