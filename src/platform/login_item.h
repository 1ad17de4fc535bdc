#pragma once

// The app's login item: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<app id>.desktop,
// that starts this executable when the user logs in. Written atomically; removed to turn off.

#include <QString>

namespace vm {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Whether the item starts the app at login now.
    virtual bool isEnabled() const = 0;
    // Registers (true) or unregisters (false) the item; throws the vm::Error of the failure and
    // does nothing else (no logging, no retry).
    virtual void setEnabled(bool enabled) = 0;

    // The app's own item (an AutostartLoginItem at its standard place).
    static LoginItem& standard();
};

class AutostartLoginItem : public LoginItem {
public:
    // The entry at `path` runs `executable`.
    AutostartLoginItem(QString path, QString executable);

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

    const QString& path() const { return path_; }
    // $XDG_CONFIG_HOME/autostart/<app id>.desktop (~/.config/... by default).
    static QString standardPath();
    // The entry's text for `executable`, its Exec line quoted as desktop entries require.
    static QByteArray entry(const QString& executable);

private:
    QString path_;
    QString executable_;
};

// The app's login item: registers or unregisters it; throws the failure.
void setLoginItem(bool enabled);
// Whether the app's login item is on.
bool isLoginItemEnabled();

} // namespace vm
