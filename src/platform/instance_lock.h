#pragma once

// One running app per profile: a lock file in the data folder, held for the life of the process.
// A lock left behind by a process that died is taken over.

#include <QLockFile>
#include <QString>

#include <memory>

namespace vm {

class InstanceLock {
public:
    // $XDG_DATA_HOME/Velmarin/velmarin.lock
    static QString standardPath();

    explicit InstanceLock(QString path);
    // True when this process now holds the lock; false while another process holds it.
    bool tryLock();
    // The process id of the holder, 0 when unknown.
    qint64 holder() const;
    const QString& path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> file_;
};

} // namespace vm
