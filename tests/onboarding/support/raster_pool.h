/*
 * Tells which of Qt's pooled raster threads ran during a stretch of code, by comparing per-thread
 * context switch counts read from Linux's /proc. The object takes its first reading when
 * constructed, so make it just before the code to watch; a later query takes a fresh reading and
 * compares.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vm {

// The context switches of each of Qt's raster pool threads ("Thread (pooled)") when made;
// woken() names those that have run since (or were started).
class RasterPoolSwitches {
public:
    RasterPoolSwitches() : switches_(read()) {}

    QStringList woken() const {
        QStringList ran;
        const QMap<QString, qint64> now = read();
        // A missing key gives -1, which no sum of counts equals, so threads started since
        // construction are listed too.
        for (auto it = now.begin(); it != now.end(); ++it)
            if (switches_.value(it.key(), -1) != it.value())
                ran.append(it.key());
        return ran;
    }

private:
    static QMap<QString, qint64> read() {
        QMap<QString, qint64> switches;
        const QString tasks = QStringLiteral("/proc/self/task");
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks + u'/' + tid + QStringLiteral("/comm")), status(tasks + u'/' + tid + QStringLiteral("/status"));
            if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().contains("pooled") || !status.open(QIODevice::ReadOnly))
                continue;
            qint64 n = 0;
            // The voluntary and nonvoluntary lines both match and are added: 5 and 2 give 7.
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.contains("ctxt_switches:"))
                    n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            switches.insert(tid, n);
        }
        return switches;
    }

    QMap<QString, qint64> switches_;
};

} // namespace vm
