// The settings page as the open notch shows it: the first screenful, the whole scrolling column,
// and the column with a refused login item, a chosen anniversary and the mood words off.

#include "gallery.h"

#include "model/calendar.h"
#include "kit/photo_style.h"
#include "platform/error.h"
#include "platform/login_item.h"
#include "settings/settings_panel.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/platform/virtual_clock.h"
#include "testing/state/couple.h"

#include <QScrollArea>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace vm;

class GalleryLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool) override { throw FileError(13, QStringLiteral("refused")); }
    bool enabled = true;
};

struct Scene {
    Scene() : a(Settings::inMemory()), b(Settings::inMemory()), mailbox(clock), style(Settings::inMemory()) {
        test::storePairing(a, b, QStringLiteral("Ben"), Pairing::Role::inviter);
        log = test::quietLog(folder, clock);
        AppState::Environment env = test::stateEnvironment(a, &mailbox, folder, log.get(), clock);
        env.liveRoom = false;
        state = AppState::create(env).state;
    }

    std::unique_ptr<SettingsPanel> panel(bool updater) {
        SettingsServices services;
        services.loginItem = &loginItem;
        services.photoStyle = &style;
        services.openUrl = [](const QUrl&) { return true; };
        services.version = QStringLiteral("1.4.0");
        if (updater)
            services.checkForUpdates = [] {};
        PageContext context;
        context.state = state.get();
        context.clock = &clock;
        return std::unique_ptr<SettingsPanel>(static_cast<SettingsPanel*>(SettingsPanel::factory(services)(context, nullptr)));
    }

    QTemporaryDir folder;
    VirtualClock clock{Date::fromQDateTime(QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC))};
    LocalStore a, b;
    MemoryMailbox mailbox;
    PhotoStyleSetting style;
    GalleryLoginItem loginItem;
    std::unique_ptr<Diagnostics> log;
    std::unique_ptr<AppState> state;
};

// The open notch's page area is dark; the panel itself draws no background.
const QColor notchBlack(0, 0, 0);

void saveBoth(const QString& name, QWidget* widget) {
    gallery::saveWidget(name + QStringLiteral("@1x"), widget, 1, notchBlack);
    gallery::saveWidget(name + QStringLiteral("@2x"), widget, 2, notchBlack);
}

// The whole column, as tall as its content.
void saveColumn(const QString& name, SettingsPanel* panel) {
    auto* scroll = panel->findChild<QScrollArea*>();
    panel->resize(580, 240);
    gallery::settle();
    QWidget* column = scroll->widget();
    const int height = column->hasHeightForWidth() ? column->heightForWidth(580) : column->sizeHint().height();
    panel->resize(580, height);
    saveBoth(name, panel);
}

void settingsSheet() {
    Scene scene;
    auto first = scene.panel(false);
    first->resize(580, 240);
    saveBoth(QStringLiteral("settings-panel"), first.get());
    saveColumn(QStringLiteral("settings-panel-column"), first.get());

    // A refused login item, a chosen date, mood words off, mono photos, the updater present.
    scene.state->setTogetherSince(instantOf(QDate(2024, 2, 14), QTime(0, 0)));
    scene.state->setShowsMoodWord(false);
    scene.style.setStyle(PhotoStyle::mono);
    auto changed = scene.panel(true);
    changed->setOpensAtLogin(false);
    saveColumn(QStringLiteral("settings-panel-changed"), changed.get());
}

GALLERY_SPEAKING_SHEET("settings-panel", settingsSheet);

} // namespace
