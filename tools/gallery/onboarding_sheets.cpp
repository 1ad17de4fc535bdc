// The onboarding window: every step's screen and every slide mid-animation, at 1× and 2×.
#include "gallery.h"

#include "model/calendar.h"
#include "kit/question.h"
#include "kit/tickers.h"
#include "onboarding/model/onboarding_model.h"
#include "onboarding/story/onboarding_story.h"
#include "onboarding/view/onboarding_view.h"
#include "platform/notifications.h"
#include "store/diagnostics.h"
#include "testing/onboarding/onboarding_side.h"
#include "testing/platform/virtual_clock.h"

#include <QScopeGuard>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

using namespace vm;

namespace {

// One machine in onboarding, as the screens see it: the login item starts switched on.
struct Machine : test::OnboardingMachine {
    // Both machines of a shot count their own draws from 7, so the codes made from them repeat
    // from run to run. The product wraps at 32 bits: the first draw is 7 * 2654435761, which
    // leaves 1401181143, and with an upper of 32 that gives 23. An upper of 0 would divide by
    // zero.
    Machine(VirtualClock& clock, std::shared_ptr<MemoryCloud> cloud = {})
        : OnboardingMachine(clock, std::move(cloud), gallery::language(), true,
                            [draws = quint32(7)](quint32 upper) mutable { return draws++ * 2654435761u % upper; }) {}
    // Builds a fresh view on the model as it stands, so the model has to be brought to its step
    // first. The reference holds until the next call or the end of the machine, because both
    // destroy the view.
    OnboardingView& view(int slide) {
        v = std::make_unique<OnboardingView>(*model, clock, &ticker);
        v->story()->setIndex(slide);
        return *v;
    }

    // A member of the derived struct goes before the base's members, so the view is gone before
    // the model and ticker it was built on.
    std::unique_ptr<OnboardingView> v;
};

using Step = OnboardingModel::Step;

// Leaves the machine on its invite step with the due work run, which is what gives the callers an
// inviteCode() to read.
void invite(Machine& m) {
    m.model->setName(QStringLiteral("Ada"));
    m.model->go(Step::invite);
    m.clock.runDue();
}

// Two machines on one cloud and one clock: other has to invite first, since its code is what me
// types and looks up. Ends with the lookup's answer in me's model, before any request to join.
void found(Machine& me, Machine& other) {
    invite(other);
    me.model->startJoining();
    me.clock.runDue();
    me.model->setName(QStringLiteral("Bo"));
    me.model->go(Step::join);
    me.model->setTypedCode(*other.model->inviteCode());
    me.model->lookUpCode();
    me.clock.runDue();
}

// The name becomes part of the picture's file name. The first machine is the one drawn; the second
// is there for shots that need a partner.
struct Shot {
    const char* name;
    std::function<void(Machine& me, Machine& other)> setUp;
};

void steps() {
    // The order counts: a shot's position picks the story slide shown beside it, so a shot put in
    // the middle changes the slide of those after it.
    const Shot shots[] = {
        {"welcome", [](Machine&, Machine&) {}},
        {"icloud",
         [](Machine& m, Machine&) {
             m.mailbox.setAccountAvailable(false);
             m.model->checkICloud();
             m.clock.runDue();
         }},
        {"icloud-environment",
         [](Machine& m, Machine&) {
             // The address set by VELMARIN_CLOUD_URL: the step names the variable (set until the
             // shot is saved, since the step's text is made when the view is built).
             qputenv("VELMARIN_CLOUD_URL", "http://127.0.0.1:8787");
             m.mailbox.setAccountAvailable(false);
             m.model->checkICloud();
             m.clock.runDue();
         }},
        {"icloud-bad-address",
         [](Machine& m, Machine&) {
             m.mailbox.setAccountAvailable(false);
             m.model->checkICloud();
             m.clock.runDue();
             m.model->setTypedAddress(QStringLiteral("192.168.1.20:8787"));
             m.model->useTypedAddress();
         }},
        {"name",
         [](Machine& m, Machine&) {
             m.model->go(Step::name);
             m.model->setName(QStringLiteral("Ada Lovelace"));
         }},
        {"notifications", [](Machine& m, Machine&) { m.model->go(Step::notifications); m.clock.runDue(); }},
        {"notifications-off",
         [](Machine& m, Machine&) {
             // Denied before the step is entered, so the step meets the refusal on arrival instead
             // of an open question.
             m.notifications.setAuthorization(Notifications::Authorization::denied);
             m.model->go(Step::notifications);
             m.clock.runDue();
         }},
        {"invite-making",
         [](Machine& m, Machine&) {
             // The upload of the invitation is held back by 5 while the clock runs just what is
             // due now, so the step is caught before its code is ready.
             m.mailbox.setDelay(MemoryMailbox::Op::putInvite, 5);
             m.model->go(Step::invite);
             m.clock.runDue();
         }},
        {"invite-code",
         [](Machine& m, Machine&) {
             invite(m);
             m.model->setPartnerEmail(QStringLiteral("bo@example.com"));
             m.model->sendInviteEmail();
             m.clock.runDue();
         }},
        {"invite-request",
         [](Machine& m, Machine& other) {
             invite(m);
             other.model->setName(QStringLiteral("Bo Bartholomew-Whitaker"));
             other.model->go(Step::join);
             other.model->setTypedCode(*m.model->inviteCode());
             other.model->lookUpCode();
             other.clock.runDue();
             other.model->joinAndWait();
             // Both machines share this clock: the four seconds carry the other side's request to
             // the cloud and let this model pick it up.
             m.clock.advance(4);
         }},
        {"join-typing",
         [](Machine& m, Machine&) {
             m.model->startJoining();
             m.clock.runDue();
             m.model->go(Step::join);
             // Five characters, one short of the code typed in the next shot, and no lookup: the
             // field is caught half filled.
             m.model->setTypedCode(QStringLiteral("K7QM3"));
         }},
        {"join-error",
         [](Machine& m, Machine&) {
             m.model->startJoining();
             m.clock.runDue();
             m.model->go(Step::join);
             // Nobody has invited on this shot's fresh cloud, so the lookup has no invitation to
             // find.
             m.model->setTypedCode(QStringLiteral("ZZZZZZ"));
             m.model->lookUpCode();
             m.clock.runDue();
         }},
        {"join-found", found},
        {"join-waiting",
         [](Machine& m, Machine& other) {
             found(m, other);
             m.model->joinAndWait();
             // The other side gives no answer in this second, so the request is still open when
             // the picture is taken.
             m.clock.advance(1);
         }},
        {"date",
         [](Machine& m, Machine&) {
             m.model->go(Step::date);
             // Counted back from the virtual clock's day, not the real one, so the date drawn
             // doesn't move with the day the gallery is run.
             m.model->setTogetherSince(instantOf(localDay(m.clock.now()).addDays(-1234), QTime(0, 0)));
         }},
        {"login", [](Machine& m, Machine&) { m.model->go(Step::login); }},
        {"done", [](Machine& m, Machine&) { m.model->go(Step::done); }},
    };
    int slide = 0;
    for (const Shot& s : shots) {
        // A shot may set the service address in the environment: the next one starts without it.
        const std::optional<QByteArray> address =
            qEnvironmentVariableIsSet("VELMARIN_CLOUD_URL") ? std::optional(qgetenv("VELMARIN_CLOUD_URL")) : std::nullopt;
        // Declared ahead of the clock and machines, so it runs after they are destroyed, at the
        // end of each pass. A variable that was set before the shot gets its old value back; one
        // that was not is removed, not left as an empty string.
        const auto restore = qScopeGuard([&address] {
            if (address)
                qputenv("VELMARIN_CLOUD_URL", *address);
            else
                qunsetenv("VELMARIN_CLOUD_URL");
        });
        // The clock comes first and so outlives both machines, which keep using it until they are
        // destroyed.
        VirtualClock clock;
        Machine me(clock);
        Machine other(clock, me.mailbox.cloud());
        s.setUp(me, other);
        // Taken after setUp, since the view is built from the model's state. The index wraps, so
        // the shot at position slideCount starts again with slide 0.
        OnboardingView& view = me.view(slide++ % slideCount);
        for (double scale : {1.0, 2.0})
            gallery::saveWidget(QStringLiteral("onboarding-step-%1@%2x").arg(QString::fromLatin1(s.name)).arg(scale),
                                &view, scale);
    }
}

// Each slide at a moment where its animation is under way.
void slides() {
    const double base = 800000000; // a whole number of seconds: the counter shows 115,235,000
    // The two moments of the seconds slide lie on either side of a tick: 3.0 is exactly a whole
    // second after base, 3.12 is 0.12 s into the next one.
    const struct {
        Slide slide;
        double elapsed;
    } moments[] = {
        {Slide::love, 0.6},  {Slide::love, 2.1},    {Slide::whispers, 4.0}, {Slide::whispers, 11.0},
        {Slide::emoji, 1.1}, {Slide::mood, 2.3},    {Slide::seconds, 3.0},  {Slide::seconds, 3.12},
        {Slide::together, 1.0},
    };
    for (const auto& m : moments) {
        for (double scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("onboarding-slide-%1-%2s@%3x")
                                     .arg(static_cast<int>(m.slide))
                                     .arg(m.elapsed)
                                     .arg(scale);
            gallery::save(name, QSize(OnboardingStory::columnWidth, 480), [&](QPainter& p) {
                // The slide is given the present and its own start, and their difference is the
                // elapsed time. No ticker runs, so both scales paint the same instant.
                paintSlide(p, QRectF(0, 0, OnboardingStory::columnWidth, 480), m.slide, base + m.elapsed, base,
                           appCharacterPictures());
            }, Qt::white, scale);
        }
    }
}

// The app's own questions about notifications, as they show over the onboarding and each day.
void questions() {
    const std::pair<const char*, Question> shown[] = {
        {"notifications", notificationQuestion()},
        {"reminder", notificationReminder()},
    };
    for (const auto& [name, question] : shown) {
        // One dialog serves both scales and is drawn without being opened, so nothing waits for an
        // answer. Its own window colour is passed as the ground behind it.
        QuestionDialog dialog(question);
        for (double scale : {1.0, 2.0})
            gallery::saveWidget(QStringLiteral("question-%1@%2x").arg(QString::fromLatin1(name)).arg(scale), &dialog,
                                scale, dialog.palette().window().color());
    }
}

} // namespace

GALLERY_SPEAKING_SHEET("onboarding-questions", questions);
GALLERY_SPEAKING_SHEET("onboarding-steps", steps);
GALLERY_SPEAKING_SHEET("onboarding-slides", slides);
