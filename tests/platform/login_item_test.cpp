// The login item as an XDG autostart entry: written atomically, read back, switched off by the
// desktop in place, and a failure reported rather than swallowed.

#include "platform/error.h"
#include "platform/login_item.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace vm {
namespace {

class Autostart : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString path = home.filePath(QStringLiteral("autostart/app.velmarin.Velmarin.desktop"));
};

TEST_F(Autostart, OnWritesAnEntryThatStartsTheExecutableOffRemovesIt) {
    AutostartLoginItem item(path, QStringLiteral("/opt/My Apps/velmarin"));
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/My Apps/velmarin\"\n"));
    item.setEnabled(true); // again: the same file
    EXPECT_TRUE(item.isEnabled());
    item.setEnabled(false);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(false); // nothing to remove: fine
}

TEST_F(Autostart, TheExecLineEscapesWhatTheLauncherWouldInterpret) {
    struct Case {
        const char* path;
        const char* exec;
    };
    for (const Case& c : {Case{"/a/b", "Exec=\"/a/b\""}, Case{"/a/\"q\"", "Exec=\"/a/\\\\\"q\\\\\"\""},
                          Case{"/a/$HOME`x`", "Exec=\"/a/\\\\$HOME\\\\`x\\\\`\""}, Case{"/a/100%", "Exec=\"/a/100%%\""},
                          Case{"/a\\b", "Exec=\"/a\\\\\\\\b\""}}) {
        EXPECT_TRUE(AutostartLoginItem::entry(QString::fromUtf8(c.path)).contains(QByteArray(c.exec) + "\n"))
            << c.path << "\n" << AutostartLoginItem::entry(QString::fromUtf8(c.path)).constData();
    }
}

TEST_F(Autostart, AnEntryTheDesktopSwitchedOffReadsAsOff) {
    AutostartLoginItem item(path, QStringLiteral("/usr/bin/velmarin"));
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        item.setEnabled(true);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(line) + "\n");
        file.close();
        EXPECT_FALSE(item.isEnabled()) << line;
    }
}

TEST_F(Autostart, AFolderThatCannotBeMadeIsAFailure) {
    QFile blocker(home.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    AutostartLoginItem item(path, QStringLiteral("/usr/bin/velmarin"));
    EXPECT_THROW(item.setEnabled(true), FileError);
    EXPECT_FALSE(item.isEnabled());
    // An executable path with a line break cannot be named in the entry.
    AutostartLoginItem odd(home.filePath(QStringLiteral("x.desktop")), QStringLiteral("/a\nHidden=true"));
    EXPECT_THROW(odd.setEnabled(true), FileError);
}

} // namespace
} // namespace vm
