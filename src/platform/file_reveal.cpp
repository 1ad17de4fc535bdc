/*
 * Asks the file manager over D-Bus to select the file and, without a bus or on an error reply,
 * opens the containing folder instead.
 */
#include "platform/file_reveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace vm {

Task<bool> revealFile(QString path, QDBusConnection bus, OpenUrl openUrl) {
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of URIs, not paths, and a startup id, left empty here.
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        QDBusPendingCallWatcher watcher(bus.asyncCall(call));
        co_await nextSignal(&watcher, &QDBusPendingCallWatcher::finished);
        if (!watcher.isError())
            co_return true;
    }
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    if (openUrl)
        openUrl(folder);
    else
        QDesktopServices::openUrl(folder);
    // False even when the folder did open: the result tells only whether the file manager accepted
    // the request.
    co_return false;
}

} // namespace vm
