#pragma once

// The settings page over the open notch: built anew each time the settings are shown, so the
// login item's state is read afresh and an old error never lingers. Each control writes through
// the couple state (mood words, anniversary, hiding) or the settings store (photo style,
// language); the login item through its own interface.

#include "model/hide.h"
#include "notch/page.h"
#include "settings/language_switch.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;

namespace vm {

class AnniversaryPicker;
class Clock;
class LoginItem;
class NotchSwitch;
class PhotoStyleSetting;
class SettingCard;
class SmallSegmented;

// What the settings panel reaches besides the couple state; every empty entry takes the app's own.
struct SettingsServices {
    LoginItem* loginItem = nullptr;                // none: the app's login item
    PhotoStyleSetting* photoStyle = nullptr;       // none: the shared setting
    std::optional<Settings> settings;              // the language's store; none: the state's
    Relaunch relaunch;                             // how a language change restarts the app
    std::function<bool(const QUrl&)> openUrl;      // none: the desktop's URL opener
    std::function<void()> checkForUpdates;         // none: no "Check for Updates" button
    QUrl supportAddress;                           // empty: the build setting
    QString version;                               // empty: the build's version
};


class SettingsPanel : public QWidget {
    Q_OBJECT

public:
    using Services = SettingsServices;

    SettingsPanel(const PageContext& context, QWidget* parent = nullptr, Services services = {});
    ~SettingsPanel() override;

    // The factory the open notch uses.
    static SettingsFactory factory(Services services = {});

    bool opensAtLogin() const { return opensAtLogin_; }
    const std::optional<QString>& error() const { return error_; }
    // The switch behind "Open at Login": asks for the position, then shows the real one.
    void setOpensAtLogin(bool on);
    // Hides the notch for the chosen while.
    void hideFor(Hide hide);
    void chooseLanguage(AppLanguage language);
    // Opens the support address in the mail app; without one, says so and offers the copy.
    void writeToUs();

private:
    // The panel's parts, top to bottom; each adds its controls to `content`.
    void fillDefaultServices();
    QLayout* buildHeader(const QString& versionText, QWidget* content);
    QLayout* buildSwitches(QWidget* content);
    SettingCard* buildAnniversary(QWidget* content);
    SettingCard* buildPhotoStyles(QWidget* content);
    SettingCard* buildHiding(QWidget* content);
    SettingCard* buildLanguages(QWidget* content);
    SettingCard* buildFooter(const QString& versionText, QWidget* content);
    void showLoginItem();
    QString supportMailbox() const;
    // Scrolls the column so that all of `part` shows.
    void reveal(QWidget* part);

    PageContext context_;
    Services services_;
    LoginItem& loginItem_;
    PhotoStyleSetting& photoStyle_;
    Settings settings_;
    Clock& clock_;
    bool opensAtLogin_ = false;
    std::optional<QString> error_;

    QScrollArea* scroll_ = nullptr;
    SettingCard* loginCard_ = nullptr;
    SettingCard* footerCard_ = nullptr;
    QPushButton* copyAddress_ = nullptr;
    NotchSwitch* loginSwitch_ = nullptr;
    NotchSwitch* moodSwitch_ = nullptr;
    SmallSegmented* photoStyles_ = nullptr;
    SmallSegmented* languages_ = nullptr;
};

} // namespace vm
