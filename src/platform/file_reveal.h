#pragma once

// Shows a file to the user: selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems), else its folder opened.

#include "platform/task.h"

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <functional>

namespace vm {

using OpenUrl = std::function<bool(const QUrl& url)>;

// True when the file manager took the request; otherwise the file's folder went to openUrl
// (QDesktopServices::openUrl when empty).
Task<bool> revealFile(QString path, QDBusConnection bus, OpenUrl openUrl = {});

} // namespace vm
