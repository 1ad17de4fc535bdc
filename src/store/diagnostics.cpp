/*
 * Turns each log call into one timestamped line for the system log, the list in memory, the file
 * when one is open, and the observer; metrics queue beside them. Calls from other threads are
 * posted to the application and run again there, which is why the lists and the file need no lock.
 * The file is settled once, during construction: old names are retired, an oversized log is
 * rotated, then the file is opened for appending.
 */
#include "store/diagnostics.h"

#include "platform/platform_log.h"
#include "platform/system_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vm {
namespace {

// The sign is split off first so the divisions work on a positive number: -12600 gives 3 hours and
// 210 % 60 = 30 minutes, so "-03:30".
QString offsetText(int seconds) {
    if (seconds == 0)
        return QStringLiteral("Z");
    const QChar sign = seconds < 0 ? u'-' : u'+';
    const int a = std::abs(seconds);
    QString text = QString(sign) + QStringLiteral("%1:%2").arg(a / 3600, 2, 10, QChar(u'0')).arg(a / 60 % 60, 2, 10, QChar(u'0'));
    if (a % 60 != 0) // historical zones with second offsets
        text += QStringLiteral(":%1").arg(a % 60, 2, 10, QChar(u'0'));
    return text;
}

QString typeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, so the pointer must release it with free,
    // not delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

} // namespace

Diagnostics& Diagnostics::shared() {
    // Lives for the whole process and is never destroyed, so late log calls stay safe.
    static Diagnostics* instance = [] {
        auto* d = new Diagnostics();
        // The storage layers below report through the platform log; from now on it is this one.
        setPlatformLogSink([d](const QString& line) { d->log(line); });
        return d;
    }();
    return *instance;
}

Diagnostics::Diagnostics() : Diagnostics(Options{}) {}

// The clock must not be null and must outlive the log, which keeps a reference. With an
// application, home is its thread even when construction happens on another, because carried calls
// are delivered there.
Diagnostics::Diagnostics(Options options)
    : folder_(std::move(options.logsFolder)), clock_(*options.clock),
      timeZone_(std::move(options.timeZone)), systemLog_(std::move(options.systemLog)),
      home_(QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                         : QThread::currentThread()) {
    if (!systemLog_)
        systemLog_ = &writeSystemLog;
    if (!timeZone_)
        timeZone_ = &QTimeZone::systemTimeZone;
    openFile();
}

QString Diagnostics::defaultLogsFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as an empty string, which is not absolute either, so it takes the
    // same fallback.
    if (!QDir::isAbsolutePath(base)) // the XDG rule: relative values are ignored
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Velmarin/logs");
}

void Diagnostics::openFile() {
    if (qEnvironmentVariableIsSet(testHostVariable))
        return;
    QDir().mkpath(folder_);
    // Runs before the size check, so a large log taken over from an old name is rotated in the
    // same launch.
    retireOldFiles();
    const QString path = folder_ + u'/' + QString::fromLatin1(fileName);
    const QFileInfo info(path);
    if (info.exists() && info.size() > rotationSize) {
        const QString previous = folder_ + u'/' + QString::fromLatin1(previousFileName);
        // QFile::rename does not overwrite, so the previous log has to go first.
        QFile::remove(previous);
        QFile::rename(path, previous);
    }
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        file_.setFileName(QString());
}

void Diagnostics::retireOldFiles() {
    // The log's files had other names once; nothing rotates those. Each takes the newest free
    // place among the current names, or goes.
    const QDir dir(folder_);
    const QString current = QString::fromLatin1(fileName);
    const QString previous = QString::fromLatin1(previousFileName);
    // The order matters: if only the current name is taken, the first entry claims the previous
    // name and the second, finding no place left, is deleted.
    const std::pair<const char*, QStringList> old[] = {
        {"this-mac.log", {current, previous}},
        {"this-mac.previous.log", {previous}},
    };
    for (const auto& [name, places] : old) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        if (!QFileInfo::exists(path))
            continue;
        bool moved = false;
        for (const QString& place : places) {
            if (!QFileInfo::exists(dir.filePath(place))) {
                moved = QFile::rename(path, dir.filePath(place));
                break;
            }
        }
        if (!moved)
            QFile::remove(path);
    }
}

QString Diagnostics::timestamp(Date date, const QTimeZone& zone) {
    const QDateTime local = date.toQDateTime().toTimeZone(zone);
    return QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u' ' +
           offsetText(local.offsetFromUtc());
}

bool Diagnostics::onForeignThread() const {
    return QThread::currentThread() != home_ && QCoreApplication::instance();
}

void Diagnostics::log(const QString& text, const QString& who, std::optional<Metric> metric) {
    if (onForeignThread()) {
        // The texts are copied because the caller's may be gone when this runs. The timestamp is
        // taken then too, not at the original call.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [this, text, who, metric = std::move(metric)]() mutable {
                                      log(text, who, std::move(metric));
                                  });
        return;
    }
    if (metric)
        record(std::move(*metric));
    // One call is one line: texts that carry outside input (a whisper, a name) must not be able
    // to start lines of their own in the file.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    // The pattern tries CR LF before the single characters, so a Windows line ending becomes one
    // visible \n, not two.
    QString flat = text;
    flat.replace(breaks, QStringLiteral("\\n"));
    const QString line =
        timestamp(clock_.now(), timeZone_()) + QStringLiteral(" [") + who + QStringLiteral("] ") + flat;
    systemLog_(line);
    lines_.append(line);
    if (file_.isOpen())
        file_.write(line.toUtf8() + '\n');
    // Tests the raw text, since the finished line begins with its time.
    if (!text.startsWith(QStringLiteral("[perf]"))) {
        lastEvent_ = line;
        if (observer_)
            observer_(line);
    }
    if (lines_.size() > maxLines)
        lines_.remove(0, lines_.size() - maxLines);
}

void Diagnostics::record(Metric metric) {
    if (onForeignThread()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [this, metric = std::move(metric)]() mutable { record(std::move(metric)); });
        return;
    }
    // The owner is filled in now, so a later setOwner() does not change metrics already queued.
    if (metric.owner.isEmpty())
        metric.owner = owner_;
    metrics_.append(std::move(metric));
    if (metrics_.size() > maxMetrics)
        metrics_.remove(0, metrics_.size() - maxMetrics);
}

void Diagnostics::setEventObserver(EventObserver observer) {
    observer_ = std::move(observer);
    if (observer_ && !lastEvent_.isEmpty())
        observer_(lastEvent_);
}

QString errorText(const std::exception& error) {
    if (const auto* e = dynamic_cast<const Error*>(&error))
        return e->domain() + u' ' + QString::number(e->code()) + QStringLiteral(": ") + e->description();
    // typeid looks through the reference to the thrown type: a std::runtime_error holding "x"
    // reads "std::runtime_error 0: x".
    return typeName(typeid(error)) + QStringLiteral(" 0: ") + QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr& error) {
    // An exception_ptr can be inspected only by rethrowing it. A null pointer, or a thrown value
    // not derived from std::exception, falls through to the fixed text at the end.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
    }
    return QStringLiteral("unknown 0: unknown error");
}

} // namespace vm
