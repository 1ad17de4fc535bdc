#pragma once

// The heart in the desktop's tray and its menu: show or hide the notch (only while paired),
// "Check for Updates…" (only with an updater), "Save Diagnostics", "Quit Velmarin" (Ctrl+Q).
// Its items follow the menu state (shown or hidden, never rebuilt); the badge is drawn over the heart.
// Without a tray host the app runs on and the log says so once.

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace vm {

class AppDelegate;
class Updates;

class Tray : public QObject {
    Q_OBJECT

public:
    Tray(AppDelegate& app, Updates* updates, QObject* parent = nullptr);
    ~Tray() override;

    QMenu* menu() const { return menu_.get(); }
    // The menu's item with this text (its submenus included), or none.
    QAction* action(const QString& text) const;
    bool hasTrayHost() const;

    // The heart, with the badge number over it when positive.
    static QIcon icon(int badge);

private:
    void build();
    void refresh();

    AppDelegate& app_;
    QPointer<Updates> updates_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QAction* show_ = nullptr;
    QMenu* hide_ = nullptr;
    QAction* pairedEnd_ = nullptr;
};

} // namespace vm
