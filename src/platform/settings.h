#pragma once

#include "platform/date.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

namespace vm {

// One stored setting. The kinds are kept apart: a value stored as one kind reads as absent
// through the reader of another.
using SettingValue = std::variant<QString, bool, qint64, double, Date, QByteArray>;

// Where settings live. Implementations are shared by every Settings handle made from them.
class SettingsStorage {
public:
    virtual ~SettingsStorage() = default;
    virtual std::optional<SettingValue> value(const QString& key) const = 0;
    // Returns false when the change could not be made durable (it still holds in memory).
    virtual bool setValue(const QString& key, const SettingValue& value) = 0;
    virtual bool remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
};

// The app's typed settings. A small handle: copies reach the same storage.
class Settings {
public:
    // The app's settings file, $XDG_CONFIG_HOME/Velmarin/settings.json, loaded on the first call;
    // every call reaches the same storage.
    static Settings standard();
    // A settings file at `path`, loaded now; each change rewrites it atomically, off the calling
    // thread (on disk when the app quits, when the handle goes and before another handle on a
    // file opens). Open a file once per process and share the handle.
    static Settings openFile(const QString& path);
    // Settings that live only in memory (tests).
    static Settings inMemory();
    // Returns once every change made so far to any settings file is on disk.
    static void flushWrites();

    explicit Settings(std::shared_ptr<SettingsStorage> storage);

    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<Date> date(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // Non-finite numbers and dates are refused (false, nothing changes); otherwise a setter
    // returns true, and a file that can't be written says so in the log.
    bool setString(const QString& key, const QString& value) const;
    bool setBoolean(const QString& key, bool value) const;
    bool setInteger(const QString& key, qint64 value) const;
    bool setNumber(const QString& key, double value) const;
    bool setDate(const QString& key, Date value) const;
    bool setData(const QString& key, const QByteArray& value) const;

    bool remove(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    std::optional<SettingValue> value(const QString& key) const;
    bool setValue(const QString& key, const SettingValue& value) const;

    const std::shared_ptr<SettingsStorage>& storage() const { return storage_; }

private:
    template <typename T>
    std::optional<T> read(const QString& key) const;

    std::shared_ptr<SettingsStorage> storage_;
};

// The folder and file of the app's settings under the XDG config folder.
QString standardSettingsPath();

} // namespace vm
