#include "platform/instance_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vm {

QString InstanceLock::standardPath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Velmarin/velmarin.lock");
}

InstanceLock::InstanceLock(QString path) : path_(std::move(path)) {}

bool InstanceLock::tryLock() {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    file_ = std::make_unique<QLockFile>(path_);
    // Never stale by age: only a holder that no longer runs gives the lock up.
    file_->setStaleLockTime(0);
    return file_->tryLock(0);
}

qint64 InstanceLock::holder() const {
    qint64 pid = 0;
    QString host, app;
    if (file_ && file_->getLockInfo(&pid, &host, &app))
        return pid;
    return 0;
}

} // namespace vm
