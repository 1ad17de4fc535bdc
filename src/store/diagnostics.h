#pragma once

#include "platform/clock.h"
#include "platform/error.h"
#include "store/metric.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimeZone>

#include <exception>
#include <functional>
#include <optional>

namespace vm {

// The app's one log. Each line goes to the system log (standard error), to the last 1000 lines
// kept in memory and to "velmarin.log" in the logs folder; measurements queue up as Metrics.
// Used on the main thread; a call from another thread is carried over to the main thread.
// Logging never fails towards the caller: a folder, file or write error only loses the file copy.
class Diagnostics {
public:
    static constexpr int maxLines = 1000;
    static constexpr int maxMetrics = 5000;
    // A log file larger than this when the log opens becomes the previous log.
    static constexpr qint64 rotationSize = 5'000'000;
    static constexpr const char* fileName = "velmarin.log";
    static constexpr const char* previousFileName = "velmarin.previous.log";
    // Present in the environment under a test host: the log then keeps no file.
    static constexpr const char* testHostVariable = "XCTestConfigurationFilePath";

    struct Options {
        QString logsFolder = defaultLogsFolder();
        Clock* clock = &Clock::system();
        std::function<QTimeZone()> timeZone = &QTimeZone::systemTimeZone;
        std::function<void(const QString& line)> systemLog; // empty: standard error
    };

    // The process-wide log, made (and its file opened and rotated) on first use.
    static Diagnostics& shared();

    Diagnostics(); // default options
    explicit Diagnostics(Options options);
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    // Writes "<time> [<who>] <text>"; a given metric is recorded first.
    void log(const QString& text, const QString& who = QStringLiteral("me"),
             std::optional<Metric> metric = std::nullopt);
    // Queues a metric (at most maxMetrics, the oldest dropped); an empty owner becomes owner().
    void record(Metric metric);

    const QStringList& lines() const { return lines_; }         // oldest first
    const QList<Metric>& pendingMetrics() const { return metrics_; } // oldest first
    const QString& owner() const { return owner_; }
    void setOwner(QString owner) { owner_ = std::move(owner); }

    // $XDG_STATE_HOME/Velmarin/logs (~/.local/state/Velmarin/logs by default).
    static QString defaultLogsFolder();
    const QString& logsFolder() const { return folder_; }
    bool hasFile() const { return file_.isOpen(); }

    // Every logged line that does not begin with "[perf]" is handed to the observer (the frame
    // and hang monitor keeps it as the last event of its hang reports). Setting an observer hands
    // it the latest such line at once, so it misses nothing logged before it existed.
    using EventObserver = std::function<void(const QString& line)>;
    void setEventObserver(EventObserver observer);

    // "yyyy-MM-dd HH:mm:ss.SSS" and the UTC offset as +01:00, or Z at UTC.
    static QString timestamp(Date date, const QTimeZone& zone);

private:
    void retireOldFiles();
    void openFile();
    // True off the log's thread while an application runs to carry the call over.
    bool onForeignThread() const;

    QStringList lines_;
    QList<Metric> metrics_;
    QString owner_;
    QString folder_;
    Clock& clock_;
    std::function<QTimeZone()> timeZone_;
    std::function<void(const QString&)> systemLog_;
    QFile file_;
    QString lastEvent_;
    EventObserver observer_;
    QThread* home_; // the thread the log lives on
};

// A failure as "<domain> <code>: <description>", the ending of every "FAILED" line. Errors that
// are not vm::Error read as their type name, code 0 and what().
QString errorText(const std::exception& error);
// The same for a caught exception of any type (catch (...) { errorText(std::current_exception()); }).
QString errorText(const std::exception_ptr& error);

} // namespace vm
