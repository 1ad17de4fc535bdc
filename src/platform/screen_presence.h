#pragma once

// Whether anyone can be watching the screen. Nobody is while the screen saver is active (the
// screen locked or blanked: org.freedesktop.ScreenSaver on the session bus) or while logind says
// this process's session is locked or idle (its LockedHint and IdleHint on the system bus; the
// idle hint only for a graphical session, as logind guesses it for the others from their
// terminal). Either source may be missing; without both, someone always watches.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace vm {

class ScreenPresence : public QObject {
    Q_OBJECT

public:
    ScreenPresence(QDBusConnection session, QDBusConnection system, QObject* parent = nullptr);

    // True while the screen is locked or blanked or the session idle.
    bool isAway() const { return saverActive_ || locked_ || idle_; }

signals:
    void awayChanged(bool away);

private slots:
    void onSaverActive(bool active);
    void onSessionProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void set(bool& flag, bool value);
    void askSaver();
    void findSession();
    void readSession();

    QDBusConnection session_, system_;
    QString sessionPath_;
    bool saverActive_ = false, locked_ = false, idle_ = false;
    bool graphical_ = false; // the session's Type is x11 or wayland
    bool idleHint_ = false;  // as logind last said, trusted only for a graphical session
};

} // namespace vm
