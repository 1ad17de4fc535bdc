#pragma once

// The real velmarin executable, started on a profile of its own against a private service: for
// tests that drive the app from outside, as a person or an assistive technology would.

#include "cloud_process/cloud_process.h"
#include "store/local_store.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace vm::test {

inline constexpr int kAppWaitMs = 30000;

// One profile: its own config, data and state folders.
struct Profile {
    Profile();
    QString path(const char* sub) const { return dir.filePath(QString::fromLatin1(sub)); }
    QString logFile() const { return path("state") + QStringLiteral("/Velmarin/logs/velmarin.log"); }
    // The store the app will read, opened the way the app opens it.
    LocalStore store() const;
    QTemporaryDir dir;
};

class App {
public:
    // `extra` is added to the app's environment; `args` are its command line.
    App(const Profile& profile, const CloudProcess& cloud, const QString& display,
        const QProcessEnvironment& extra = {}, const QStringList& args = {});
    App(const Profile& profile, const CloudProcess& cloud, const QString& display, const QStringList& args);
    // An app pointed at these service addresses (which need not answer).
    App(const Profile& profile, const QString& httpBase, const QString& wsBase, const QString& display,
        const QProcessEnvironment& extra, const QStringList& args = {});
    ~App();
    // A line for the app's test hooks ("quit", "panel", "menu").
    void send(const QByteArray& line) { process_.write(line + "\n"); }
    // The next line on standard output starting with prefix.
    QString next(const QString& prefix);
    bool finished(int ms = kAppWaitMs) { return process_.waitForFinished(ms); }
    QProcess& process() { return process_; }
    // An X client on the app's display.
    QString run(const QString& program, const QStringList& args) const;

private:
    QProcessEnvironment env_;
    QProcess process_;
};

// Waits (bounded) until the profile's log holds a line containing `text`; returns that line.
QString waitForLog(const Profile& profile, const QString& text);

} // namespace vm::test
