#pragma once

// The tray menu's actions from the command line, for desktops that show no tray icons: a launch
// with one of these options sends it to the running instance over the profile's local socket and
// prints what that instance answered.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

class AppDelegate;

namespace commands {

// What a command line asks for.
struct Parsed {
    enum class Kind { start, help, request, wrong } kind = Kind::start;
    QByteArray request; // request: the line sent to the running instance
    QString error;      // wrong: what is wrong with the command line
};
Parsed parse(const QStringList& arguments); // without the program's name

// The --help text.
QString usage();

// The running instance's side: performs one request and answers it (at once, or once the work
// is done). "quit" answers before the app quits.
void perform(AppDelegate& app, const QByteArray& request, const std::function<void(const QByteArray&)>& answer);

// The launch's side: sends the request to the instance at socketPath and prints its answer.
// Returns the process's exit code.
int send(const QByteArray& request, const QString& socketPath, const QString& lockPath);

} // namespace commands
} // namespace vm
