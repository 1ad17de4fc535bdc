// The wiring of the views into the app: the notch view with its pages and settings, and the
// onboarding window with its model.

#include "app/views.h"

#include "app/emoji_effect.h"
#include "app/handover.h"
#include "kit/characters.h"
#include "kit/first_paint.h"
#include "notch/notch_view.h"
#include "onboarding/model/onboarding_model.h"
#include "onboarding/story/onboarding_story.h"
#include "onboarding/view/onboarding_view.h"
#include "pages/page_factory.h"
#include "pet/pet_page_factory.h"
#include "platform/instance_lock.h"
#include "store/diagnostics.h"
#include "settings/settings_panel.h"
#include "state/app_state.h"
#include "state/photo_send.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

namespace vm::views {

namespace {

std::function<void()>& checkForUpdates() {
    static std::function<void()> check;
    return check;
}

// The pages of the open card. The photo send lives on the panel, which outlasts every view and
// goes before the couple state, so a send outlives the page that started it (the notch may
// close while it runs).
PageFactory pagesWith(PhotoSend* send) {
    return [send](NotchTab tab, const PageContext& context, QWidget* parent) -> NotchPage* {
        PageContext withSend = context;
        if (!withSend.photoSend)
            withSend.photoSend = send;
        if (tab == NotchTab::pet)
            return makePetPage(withSend, parent);
        return makePage(tab, withSend, parent);
    };
}

} // namespace

void setCheckForUpdates(std::function<void()> check) {
    checkForUpdates() = std::move(check);
}

QWidget* makeNotchView(AppState& state, EmojiEffectSink& effects, const NotchGeometry& geometry,
                       QWidget* panel) {
    SettingsServices settings;
    settings.checkForUpdates = checkForUpdates();
    // The new instance says when it runs and then waits for this one's lock, which goes when
    // this one quits on hearing it.
    settings.relaunch.startNewInstance = [] {
        qint64 pid = 0;
        if (!QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                     {QString::fromLatin1(InstanceLock::relaunchArgument)}, QString(), &pid) ||
            pid <= 0)
            return false;
        Handover::shared().expect(
            pid, [] { QCoreApplication::quit(); }, [](const QString& line) { Diagnostics::shared().log(line); },
            InstanceLock::relaunchWaitMs);
        return true;
    };
    settings.relaunch.quit = [] {}; // once the new instance runs
    auto* send = panel->findChild<PhotoSend*>(QString(), Qt::FindDirectChildrenOnly);
    if (!send)
        send = new PhotoSend(state, panel);
    auto* view = new NotchView(state, geometry, pagesWith(send), SettingsPanel::factory(settings),
                               NotchViewServices(), panel);
    if (auto* notchEffect = dynamic_cast<NotchEmojiEffect*>(&effects))
        view->showPours(notchEffect->effect());
    return view;
}


void retireNotchView(QWidget* view, AppState& state) {
    if (auto* notch = qobject_cast<NotchView*>(view))
        notch->retire();
    else
        state.setNotchOpen(false);
}

QWidget* makeOnboarding(const LocalStore& store, Mailbox& mailbox, Notifications* notifications,
                        std::function<void()> finished, std::function<void()> attention) {
    OnboardingModel::Environment env(store, &mailbox);
    env.onFinished = std::move(finished);
    env.notifications = notifications;
    auto* model = new OnboardingModel(env);
    model->setOnAttention(std::move(attention));
    auto* window = new OnboardingWindow(*model);
    // The model lives as long as its window; the window's own views go first.
    model->setParent(window);
    return window;
}

std::vector<std::function<void()>> prepareOnboarding(QWidget* window) {
    auto* onboarding = qobject_cast<OnboardingWindow*>(window);
    if (!onboarding)
        return {};
    std::vector<std::function<void()>> steps;
    // The characters' pictures the scenes keep, a picture a step.
    for (const QString& name : characters::names())
        steps.push_back([name] { (void)appCharacterPictures()(name); });
    QPointer<QWidget> story = onboarding->view()->story();
    QPointer<QWidget> whole = onboarding;
    steps.push_back([story] {
        if (story)
            paintAhead(*story);
    });
    steps.push_back([whole] {
        if (whole)
            paintAhead(*whole);
    });
    // The native window made before it shows (showing then only maps it).
    steps.push_back([whole] {
        if (whole)
            (void)whole->winId();
    });
    return steps;
}

} // namespace vm::views
