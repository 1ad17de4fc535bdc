#include "platform/keychain.h"

#include "platform/platform_log.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <qt6keychain/keychain.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

KeychainQuery keychainQuery(const QString& service, const QString& account) {
    return KeychainQuery{service, account};
}

std::optional<QByteArray> keychainRead(Keychain& keychain, const QString& service, const QString& account) {
    KeychainItem item = keychain.read(keychainQuery(service, account));
    if (item.status != KeychainItem::Status::found)
        return std::nullopt;
    return item.data;
}

void keychainWrite(Keychain& keychain, const QByteArray& data, const QString& service, const QString& account) {
    keychain.write(keychainQuery(service, account), data);
}

// ---- owner-only files ----

namespace {

constexpr qint64 maxItemBytes = 64 * 1024;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Creates the folder (and its parents) and keeps the last one private to its owner.
bool makePrivateFolder(const QString& folder, QString* why) {
    if (!QDir().mkpath(folder)) {
        *why = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    if (::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0) {
        *why = QStringLiteral("cannot restrict %1: %2").arg(folder, systemError(errno));
        return false;
    }
    return true;
}

// Writes `data` to `path` through a temporary file that is created with mode 0600 and then
// renamed over the target, so the item is never readable by others and never half written.
bool writePrivateFile(const QString& path, const QByteArray& data, QString* why) {
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        *why = systemError(errno);
        return false;
    }
    qsizetype done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    *why = systemError(ok ? errno : savedErrno);
    ::unlink(temp.constData());
    return false;
}

} // namespace

FileKeychain::FileKeychain(QString folder) : folder_(std::move(folder)) {}

QString FileKeychain::pathFor(const KeychainQuery& query) const {
    // Percent-encoding (dots and underscores too) keeps every name one plain file name inside
    // the folder, never "." or "..", and keeps the suffixes added below unambiguous.
    const auto part = [](const QString& s) {
        return QString::fromLatin1(QUrl::toPercentEncoding(s, {}, "._"));
    };
    return folder_ + QLatin1Char('/') + part(query.service) + QLatin1Char('_') + part(query.account);
}

KeychainItem FileKeychain::read(const KeychainQuery& query) {
    const QString path = pathFor(query);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {KeychainItem::Status::missing, {}, {}};
        return {KeychainItem::Status::unreadable, {}, QStringLiteral("%1: %2").arg(path, systemError(errno))};
    }
    struct stat st {};
    KeychainItem item{KeychainItem::Status::unreadable, {}, {}};
    if (::fstat(fd, &st) != 0) {
        item.detail = QStringLiteral("%1: %2").arg(path, systemError(errno));
    } else if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || st.st_size > maxItemBytes) {
        item.detail = QStringLiteral("%1 is not a private file of this user").arg(path);
    } else {
        if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            platformLog(QStringLiteral("keychain: %1 was readable by others; restricted to its owner").arg(path));
            ::fchmod(fd, S_IRUSR | S_IWUSR);
        }
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            item = {KeychainItem::Status::found, file.readAll(), {}};
        } else {
            item.detail = QStringLiteral("%1: %2").arg(path, file.errorString());
        }
    }
    ::close(fd);
    return item;
}

void FileKeychain::write(const KeychainQuery& query, const QByteArray& data) {
    QString why;
    if (!makePrivateFolder(folder_, &why) || !writePrivateFile(pathFor(query), data, &why))
        throw KeychainError(KeychainError::Code::writeFailed,
                            QStringLiteral("cannot write %1: %2").arg(pathFor(query), why));
}

bool FileKeychain::remove(const KeychainQuery& query) {
    return ::unlink(QFile::encodeName(pathFor(query)).constData()) == 0 || errno == ENOENT;
}

bool FileKeychain::hasElsewhereMark(const KeychainQuery& query) const {
    return QFile::exists(pathFor(query) + QStringLiteral(".elsewhere"));
}

void FileKeychain::setElsewhereMark(const KeychainQuery& query) {
    QString why;
    if (!makePrivateFolder(folder_, &why) ||
        !writePrivateFile(pathFor(query) + QStringLiteral(".elsewhere"), {}, &why))
        platformLog(QStringLiteral("keychain: could not note where %1 is kept: %2").arg(query.account, why));
}

// ---- Secret Service ----

namespace {

// Runs a QtKeychain job to its end or until the timeout. The job deletes itself when it ends;
// one that outlives the timeout is left to finish (or not) on its own.
bool runJob(QKeychain::Job* job, int timeoutMs) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}

// Waits for a started-here QtKeychain job to end, or for the timeout, without blocking: the
// awaiting task is suspended. True when the job ended (`onEnd` has read it then). Cancelling the
// task leaves the job to end on its own.
class JobAwaiter : public detail::ParkingAwaiter {
public:
    JobAwaiter(QKeychain::Job* job, int timeoutMs, std::function<void()> onEnd)
        : job_(job), timeoutMs_(timeoutMs), onEnd_(std::move(onEnd)) {}
    ~JobAwaiter() { stop(); }
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        if (!prepare(h)) {
            cancelled_ = true;
            job_->deleteLater();
            return false;
        }
        connection_ = QObject::connect(job_, &QKeychain::Job::finished, job_, [this] {
            onEnd_();
            ended_ = true;
            stop();
            if (!starting_)
                resumeNow();
        });
        timer_ = clock().schedule(timeoutMs_ / 1000.0, Clock::Kind::Suspending, [this] {
            timer_ = 0;
            stop();
            resumeNow();
        });
        park(clock(), [this] { stop(); });
        // A job that fails at once (no service at all) may end inside start(): then the task
        // goes on without suspending.
        starting_ = true;
        job_->start();
        starting_ = false;
        if (ended_) {
            unpark();
            return false;
        }
        return true;
    }
    bool await_resume() const {
        throwIfCancelled();
        return ended_;
    }

private:
    static Clock& clock() { return Clock::system(); }
    void stop() {
        QObject::disconnect(connection_);
        if (timer_)
            clock().cancel(std::exchange(timer_, 0));
    }
    QKeychain::Job* job_;
    int timeoutMs_;
    std::function<void()> onEnd_;
    QMetaObject::Connection connection_;
    Clock::TimerId timer_ = 0;
    bool starting_ = false;
    bool ended_ = false;
};

KeychainItem::Status statusOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return KeychainItem::Status::found;
    case QKeychain::EntryNotFound:
        return KeychainItem::Status::missing;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return KeychainItem::Status::noService;
    default:
        return KeychainItem::Status::unreadable;
    }
}

KeychainItem noAnswer() {
    return {KeychainItem::Status::unreadable, {}, QStringLiteral("no answer in time")};
}

KeychainItem readResult(const QKeychain::ReadPasswordJob& job) {
    KeychainItem item;
    item.status = statusOf(job.error());
    item.detail = job.error() == QKeychain::NoError ? QString() : job.errorString();
    if (item.status == KeychainItem::Status::found)
        item.data = job.binaryData();
    return item;
}

} // namespace

KeychainItem SecretServiceKeychain::read(const KeychainQuery& query) {
    auto* job = new QKeychain::ReadPasswordJob(query.service);
    job->setKey(query.account);
    KeychainItem item = noAnswer();
    QObject::connect(job, &QKeychain::Job::finished, job, [&item, job] { item = readResult(*job); });
    if (!runJob(job, timeoutMs_))
        QObject::disconnect(job, &QKeychain::Job::finished, job, nullptr);
    return item;
}

Task<KeychainItem> SecretServiceKeychain::readAsync(KeychainQuery query) {
    auto* job = new QKeychain::ReadPasswordJob(query.service);
    job->setKey(query.account);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // The job is read when it ends, before it deletes itself.
    KeychainItem item = noAnswer();
    co_await JobAwaiter(job, timeoutMs_, [&item, job] { item = readResult(*job); });
    co_return item;
}

void SecretServiceKeychain::write(const KeychainQuery& query, const QByteArray& data) {
    // Storing an item replaces the one with the same service and account, so there is only
    // ever one; the old item is not deleted first, which would lose it if the store failed.
    auto* job = new QKeychain::WritePasswordJob(query.service);
    job->setKey(query.account);
    job->setBinaryData(data);
    QKeychain::Error error = QKeychain::OtherError;
    QString why = QStringLiteral("no answer in time");
    QObject::connect(job, &QKeychain::Job::finished, job, [&, job] {
        error = job->error();
        why = job->errorString();
    });
    if (!runJob(job, timeoutMs_)) {
        QObject::disconnect(job, &QKeychain::Job::finished, job, nullptr);
        throw KeychainError(KeychainError::Code::writeFailed, why);
    }
    if (error != QKeychain::NoError)
        throw KeychainError(KeychainError::Code::writeFailed, why);
}

// ---- Secret Service with a file behind it ----

FallbackKeychain::FallbackKeychain(std::unique_ptr<Keychain> primary, QString primaryName,
                                   std::unique_ptr<FileKeychain> file)
    : primary_(std::move(primary)), primaryName_(std::move(primaryName)), file_(std::move(file)) {}

void FallbackKeychain::noteBackend(const QString& line) {
    if (line == lastBackendNote_)
        return;
    lastBackendNote_ = line;
    platformLog(line);
}

KeychainItem FallbackKeychain::read(const KeychainQuery& query) {
    if (auto item = fromFile(query))
        return *item;
    return afterPrimary(query, primary_->read(query));
}

Task<KeychainItem> FallbackKeychain::readAsync(KeychainQuery query) {
    if (auto item = fromFile(query))
        co_return *item;
    KeychainItem fromPrimary = co_await primary_->readAsync(query);
    co_return afterPrimary(query, std::move(fromPrimary));
}

std::optional<KeychainItem> FallbackKeychain::fromFile(const KeychainQuery& query) {
    using Status = KeychainItem::Status;
    // A file exists only when the primary refused the last write, so it is the newest copy.
    KeychainItem item = file_->read(query);
    if (item.status == Status::found) {
        noteBackend(QStringLiteral("keychain: %1 is kept in the owner-only file %2")
                        .arg(query.account, file_->pathFor(query)));
        return item;
    }
    if (item.status == Status::unreadable)
        return item;
    return std::nullopt;
}

KeychainItem FallbackKeychain::afterPrimary(const KeychainQuery& query, KeychainItem fromPrimary) {
    using Status = KeychainItem::Status;
    switch (fromPrimary.status) {
    case Status::found:
    case Status::missing:
        noteBackend(QStringLiteral("keychain: using the %1").arg(primaryName_));
        return fromPrimary;
    case Status::noService:
    case Status::unreadable:
        break;
    }
    if (file_->hasElsewhereMark(query)) {
        // The item was stored in the primary; it is there, only out of reach right now.
        fromPrimary.status = Status::unreadable;
        fromPrimary.detail = QStringLiteral("%1 did not answer: %2").arg(primaryName_, fromPrimary.detail);
        return fromPrimary;
    }
    noteBackend(QStringLiteral("keychain: no %1 (%2); using owner-only files in %3")
                    .arg(primaryName_, fromPrimary.detail, file_->folder()));
    return {Status::missing, {}, fromPrimary.detail};
}

void FallbackKeychain::write(const KeychainQuery& query, const QByteArray& data) {
    try {
        primary_->write(query, data);
    } catch (const KeychainError& primaryError) {
        platformLog(QStringLiteral("keychain: the %1 did not store %2 (%3); keeping it in the owner-only file %4")
                        .arg(primaryName_, query.account, primaryError.description(), file_->pathFor(query)));
        try {
            file_->write(query, data);
        } catch (const KeychainError& fileError) {
            throw KeychainError(KeychainError::Code::writeFailed,
                                QStringLiteral("%1; %2").arg(primaryError.description(), fileError.description()));
        }
        return;
    }
    noteBackend(QStringLiteral("keychain: using the %1").arg(primaryName_));
    file_->setElsewhereMark(query);
    // An older copy in a file would otherwise shadow what was just stored: remove it, or at
    // least make it the same.
    if (!file_->remove(query))
        file_->write(query, data);
}

QString standardKeyFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velmarin/keys");
}

std::shared_ptr<Keychain> Keychain::system() {
    static std::shared_ptr<Keychain> keychain = std::make_shared<FallbackKeychain>(
        std::make_unique<SecretServiceKeychain>(), QStringLiteral("Secret Service"),
        std::make_unique<FileKeychain>(standardKeyFolder()));
    return keychain;
}

} // namespace vm
