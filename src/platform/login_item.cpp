/*
 * Turns start-at-login on and off by writing or deleting one desktop entry, and reads that entry
 * back to tell whether it is in force. No on/off state is kept in memory: isEnabled() looks at the
 * file anew, so a switch flipped by the desktop is picked up. setEnabled(true) replaces the whole
 * file with the text from entry(), which also drops an off switch the desktop had put there. The
 * free functions at the end act on one shared item.
 */
#include "platform/login_item.h"

#include "platform/error.h"
#include "velmarin/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace vm {

namespace {

// An argument of an Exec line: quoted, with the characters the desktop entry format reserves
// inside quotes escaped, and then escaped once more as a string value.
QString quotedExec(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    // This pass must follow the loop, so that the backslashes added there are doubled too: a$b
    // becomes a\$b in the loop and a\\$b here, and one backslash in the path ends up as four.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    // A field code would be expanded by the launcher.
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

// Line breaks would start new keys.
bool isSafeLine(const QString& text) {
    return !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar(0));
}

} // namespace

AutostartLoginItem::AutostartLoginItem(QString path, QString executable)
    : path_(std::move(path)), executable_(std::move(executable)) {}

QString AutostartLoginItem::standardPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + QString::fromLatin1(build::appId) + QStringLiteral(".desktop");
}

QByteArray AutostartLoginItem::entry(const QString& executable) {
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Velmarin\n"
                                  "Exec=%1\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                       .arg(quotedExec(executable));
    return text.toUtf8();
}

bool AutostartLoginItem::isEnabled() const {
    if (!QFileInfo(path_).isFile())
        return false;
    // Desktops switch an entry off in place rather than removing it.
    QSettings entry(path_, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    if (entry.status() != QSettings::NoError)
        return false;
    if (entry.value(QStringLiteral("Hidden")).toString() == u"true")
        return false;
    // A missing key counts as on through the default; only the exact text false switches the entry
    // off.
    if (entry.value(QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true")).toString() == u"false")
        return false;
    return entry.contains(QStringLiteral("Exec"));
}

void AutostartLoginItem::setEnabled(bool enabled) {
    if (!enabled) {
        QFile file(path_);
        // An entry that is already gone counts as success, so turning off twice does not throw.
        if (file.exists() && !file.remove())
            throw FileError(file.error(), QStringLiteral("cannot remove %1: %2").arg(path_, file.errorString()));
        return;
    }
    if (!isSafeLine(executable_))
        throw FileError(QFileDevice::WriteError, QStringLiteral("cannot name %1 in an autostart entry").arg(executable_));
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(QFileDevice::OpenError, QStringLiteral("cannot create the folder %1").arg(folder));
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(file.error(), QStringLiteral("cannot write %1: %2").arg(path_, file.errorString()));
    // The result needs no check here: QSaveFile remembers a write error, and commit() then fails
    // and leaves the old entry in place.
    file.write(entry(executable_));
    if (!file.commit())
        throw FileError(file.error(), QStringLiteral("cannot write %1: %2").arg(path_, file.errorString()));
}

LoginItem& LoginItem::standard() {
    // Built on the first call, which must come after the QCoreApplication exists, since
    // applicationFilePath() depends on it.
    static AutostartLoginItem item(AutostartLoginItem::standardPath(), QCoreApplication::applicationFilePath());
    return item;
}

void setLoginItem(bool enabled) { LoginItem::standard().setEnabled(enabled); }

bool isLoginItemEnabled() { return LoginItem::standard().isEnabled(); }

} // namespace vm
