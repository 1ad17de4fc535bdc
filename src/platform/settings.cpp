#include "platform/settings.h"

#include "platform/platform_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <sys/stat.h>

namespace vm {
namespace {

void logFromAnyThread(const QString& line) {
    // The log belongs to the main thread.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, [line] { platformLog(line); }, Qt::QueuedConnection);
    else
        platformLog(line);
}

// Writes settings files on a thread of its own, one at a time, only the newest bytes of each
// file: a write ends with a sync to disk, which takes milliseconds and at times far more, and
// used to hold the main thread at every change. Everything handed over is on disk once flush()
// returns, and before the process ends.
class SettingsWriter {
public:
    static SettingsWriter& shared() {
        static SettingsWriter writer;
        return writer;
    }

    void write(const QString& path, QByteArray bytes) {
        std::unique_lock lock(mutex_);
        pending_[path] = std::move(bytes);
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        wake_.notify_all();
    }

    void flush() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return pending_.empty() && !writing_; });
    }

    ~SettingsWriter() {
        {
            std::unique_lock lock(mutex_);
            stopping_ = true;
            wake_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (pending_.empty())
                return; // stopping, with everything written
            auto next = pending_.extract(pending_.begin());
            writing_ = true;
            lock.unlock();
            writeFile(next.key(), next.mapped());
            lock.lock();
            writing_ = false;
            if (pending_.empty())
                idle_.notify_all();
        }
    }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        const auto fail = [&path](const QString& why) {
            logFromAnyThread(QStringLiteral("settings: could not write %1: %2").arg(path, why));
        };
        const QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath()))
            return fail(QStringLiteral("cannot create folder"));
        QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return fail(file.errorString());
        // The file holds this machine's identity; only its owner may read it.
        if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
            return fail(QStringLiteral("cannot restrict the file to its owner"));
        file.write(bytes);
        if (!file.commit())
            return fail(file.errorString());
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<QString, QByteArray> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

bool isFinite(const SettingValue& value) {
    if (const auto* d = std::get_if<double>(&value))
        return std::isfinite(*d);
    if (const auto* date = std::get_if<Date>(&value))
        return std::isfinite(date->seconds);
    return true;
}

class MemorySettingsStorage : public SettingsStorage {
public:
    std::optional<SettingValue> value(const QString& key) const override {
        QMutexLocker lock(&mutex_);
        auto it = values_.find(key);
        if (it == values_.end())
            return std::nullopt;
        return it->second;
    }

    bool setValue(const QString& key, const SettingValue& value) override {
        QMutexLocker lock(&mutex_);
        values_[key] = value;
        return persist();
    }

    bool remove(const QString& key) override {
        QMutexLocker lock(&mutex_);
        if (values_.erase(key) == 0)
            return true;
        return persist();
    }

    QStringList keys() const override {
        QMutexLocker lock(&mutex_);
        QStringList out;
        for (const auto& [key, _] : values_)
            out << key;
        return out;
    }

protected:
    // Called with the lock held after every change.
    virtual bool persist() { return true; }

    mutable QMutex mutex_;
    std::map<QString, SettingValue> values_;
};

// Settings kept in one JSON file, readable by its owner only. Every value names its kind, so kinds survive a restart:
// {"format":1,"values":{"key":{"date":722000000.5}, ...}}. Integers are written as decimal
// text (JSON numbers lose them past 2^53) and data as base64.
class FileSettingsStorage final : public MemorySettingsStorage {
public:
    explicit FileSettingsStorage(QString path) : path_(std::move(path)) {
        SettingsWriter::shared().flush(); // what an earlier handle on the file changed is read too
        load();
        // On disk before the app lets go of its profile (a relaunch reads it at once): hooked once
        // per application, not once per handle.
        static QPointer<QCoreApplication> hooked;
        if (QCoreApplication* app = QCoreApplication::instance(); app && hooked != app) {
            hooked = app;
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { SettingsWriter::shared().flush(); });
        }
    }
    ~FileSettingsStorage() override { SettingsWriter::shared().flush(); }

private:
    static QJsonObject encode(const SettingValue& value) {
        return std::visit(
            [](const auto& v) -> QJsonObject {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>)
                    return {{"string", v}};
                else if constexpr (std::is_same_v<T, bool>)
                    return {{"bool", v}};
                else if constexpr (std::is_same_v<T, qint64>)
                    return {{"int", QString::number(v)}};
                else if constexpr (std::is_same_v<T, double>)
                    return {{"double", v}};
                else if constexpr (std::is_same_v<T, Date>)
                    return {{"date", v.seconds}};
                else
                    return {{"data", QString::fromLatin1(v.toBase64())}};
            },
            value);
    }

    static std::optional<SettingValue> decode(const QJsonValue& json) {
        const QJsonObject object = json.toObject();
        if (object.size() != 1)
            return std::nullopt;
        const QString kind = object.begin().key();
        const QJsonValue v = object.begin().value();
        if (kind == "string" && v.isString())
            return v.toString();
        if (kind == "bool" && v.isBool())
            return v.toBool();
        if (kind == "int" && v.isString()) {
            bool ok = false;
            const qint64 n = v.toString().toLongLong(&ok);
            return ok ? std::optional<SettingValue>(n) : std::nullopt;
        }
        if (kind == "double" && v.isDouble())
            return v.toDouble();
        if (kind == "date" && v.isDouble())
            return Date{v.toDouble()};
        if (kind == "data" && v.isString()) {
            auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            return decoded ? std::optional<SettingValue>(*decoded) : std::nullopt;
        }
        return std::nullopt;
    }

    void load() {
        QFile file(path_);
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly)) {
            // Starting empty would overwrite the file with the next change; keep a copy first.
            platformLog(QStringLiteral("settings: cannot read %1: %2").arg(path_, file.errorString()));
            keepUnreadableCopy();
            return;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            platformLog(QStringLiteral("settings: %1 is not valid (%2); starting empty")
                            .arg(path_, error.errorString()));
            keepUnreadableCopy();
            return;
        }
        // Valid JSON of another shape (a later version's file, a hand edit) is as unreadable as
        // broken JSON: read as empty, the next change would overwrite the pairing with nothing.
        const QJsonValue valuesField = doc.object().value("values");
        if (!valuesField.isObject()) {
            platformLog(QStringLiteral("settings: %1 has no \"values\" object; starting empty").arg(path_));
            keepUnreadableCopy();
            return;
        }
        const QJsonObject values = valuesField.toObject();
        bool dropped = false;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (auto value = decode(it.value()))
                values_[it.key()] = *value;
            else
                dropped = true;
        }
        if (dropped) {
            platformLog(QStringLiteral("settings: %1 holds unreadable values; they were skipped").arg(path_));
            keepUnreadableCopy();
        }
    }

    void keepUnreadableCopy() {
        const QString copy = path_ + QStringLiteral(".unreadable");
        QFile::remove(copy);
        if (QFile::copy(path_, copy)) {
            platformLog(QStringLiteral("settings: kept a copy of the unreadable file at %1").arg(copy));
            return;
        }
        // Without a copy, the file is the only place its values still live: changes stay in memory.
        keepsFile_ = true;
        platformLog(QStringLiteral("settings: could not keep a copy at %1; %2 is left as it is and changes are "
                                   "not saved").arg(copy, path_));
    }

    // The file is written off the main thread; a failure is logged there.
    bool persist() override {
        if (keepsFile_)
            return false;
        QJsonObject values;
        for (const auto& [key, value] : values_)
            values.insert(key, encode(value));
        const QJsonObject root{{"format", 1}, {"values", values}};
        SettingsWriter::shared().write(path_, QJsonDocument(root).toJson(QJsonDocument::Compact));
        return true;
    }

    QString path_;
    bool keepsFile_ = false;
};

} // namespace

QString standardSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velmarin/settings.json");
}

Settings Settings::standard() {
    // One storage per process: two would each hold their own copy and overwrite each other.
    static const Settings settings = openFile(standardSettingsPath());
    return settings;
}

Settings Settings::openFile(const QString& path) {
    return Settings(std::make_shared<FileSettingsStorage>(path));
}

void Settings::flushWrites() {
    SettingsWriter::shared().flush();
}

Settings Settings::inMemory() {
    return Settings(std::make_shared<MemorySettingsStorage>());
}

Settings::Settings(std::shared_ptr<SettingsStorage> storage) : storage_(std::move(storage)) {}

template <typename T>
std::optional<T> Settings::read(const QString& key) const {
    const auto value = storage_->value(key);
    if (!value)
        return std::nullopt;
    if (const T* typed = std::get_if<T>(&*value))
        return *typed;
    return std::nullopt;
}

std::optional<QString> Settings::string(const QString& key) const { return read<QString>(key); }
std::optional<bool> Settings::boolean(const QString& key) const { return read<bool>(key); }
std::optional<qint64> Settings::integer(const QString& key) const { return read<qint64>(key); }
std::optional<double> Settings::number(const QString& key) const { return read<double>(key); }
std::optional<Date> Settings::date(const QString& key) const { return read<Date>(key); }
std::optional<QByteArray> Settings::data(const QString& key) const { return read<QByteArray>(key); }

bool Settings::setString(const QString& key, const QString& value) const { return setValue(key, value); }
bool Settings::setBoolean(const QString& key, bool value) const { return setValue(key, value); }
bool Settings::setInteger(const QString& key, qint64 value) const { return setValue(key, value); }
bool Settings::setNumber(const QString& key, double value) const { return setValue(key, value); }
bool Settings::setDate(const QString& key, Date value) const { return setValue(key, value); }
bool Settings::setData(const QString& key, const QByteArray& value) const { return setValue(key, value); }

bool Settings::setValue(const QString& key, const SettingValue& value) const {
    if (!isFinite(value)) {
        platformLog(QStringLiteral("settings: refused a non-finite value for %1").arg(key));
        return false;
    }
    return storage_->setValue(key, value);
}

std::optional<SettingValue> Settings::value(const QString& key) const { return storage_->value(key); }
bool Settings::remove(const QString& key) const { return storage_->remove(key); }
bool Settings::contains(const QString& key) const { return storage_->value(key).has_value(); }
QStringList Settings::keys() const { return storage_->keys(); }

} // namespace vm
