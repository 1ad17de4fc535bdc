// A couple's day on two desktops: one velmarin-cloud, one X server with two screens (the second
// with a compositing manager, the first without), and two real velmarin processes on profiles of
// their own, one per screen. The test works them only as the two people would: the real pointer and keyboard
// (xdotool, through XTest), the invite mail the service sends, and what the screens show. They
// pair through their onboarding windows; then an emoji pours and another splashes, a whisper
// scrolls and comes back delivered, a mood, the pet adopted and fed, a photo chosen in the file
// dialog; the service dies and comes back, one app dies and comes back, the partner whispers
// markup, one hides for an hour. Each step is checked by the apps' own log lines, and
// screenshots of both screens stay in <build>/two-desktops.

#include "cloud_process/cloud_process.h"
#include "support/local_hour.h"
#include "support/x_display.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace vm::test {
namespace {

constexpr int kWaitMs = 30000;
// The service's retries back off; after an outage a sync can take one slow check to come round.
constexpr int kRecoverMs = 90000;
// Long enough for an onboarding step's slide or a notch page to come to rest.
constexpr int kSettleMs = 700;

// Where things are, from the fixed layouts: the 760 × 480 onboarding window (its step column on
// the right, the primary button at the bottom right) and the 688 × 510 notch panel at the top
// centre of a 1920-wide screen, whose tab bar of seven 70-wide buttons sits below the pages.
namespace at {
constexpr QPoint getStarted{690, 452};
constexpr QPoint haveInviteCode{550, 306};
constexpr QPoint textField{550, 286};
constexpr QPoint primary{715, 452};
constexpr QPoint email{500, 291};
constexpr QPoint sendInvite{658, 291};
constexpr QPoint yesItsMyLove{593, 286};
constexpr int panelLeft = (1920 - 688) / 2;
constexpr QPoint pill{960, 12};
constexpr QPoint away{960, 800};
constexpr QPoint tab(int index) { return {panelLeft + 128 + 72 * index, 314}; }
constexpr int homeTab = 0, whispersTab = 2, emojiTab = 3, moodTab = 4, photoTab = 5, petTab = 6;
constexpr QPoint heart{panelLeft + 105, 130};
constexpr QPoint kiss{panelLeft + 263, 130};
constexpr QPoint fullScreen{panelLeft + 568, 67};
constexpr QPoint whisperField{panelLeft + 300, 224};
constexpr QPoint happy{panelLeft + 183, 120};
constexpr QPoint adopt{panelLeft + 468, 249};
constexpr QPoint feed{panelLeft + 353, 240};
constexpr QPoint choosePhoto{panelLeft + 374, 204};
constexpr QPoint gear{panelLeft + 620, 16};
constexpr QPoint pageArea{panelLeft + 344, 160};
// The settings column scrolled to its end: the "Hide Velmarin" card's "1 Hour".
constexpr QPoint hideOneHour{panelLeft + 54 + 316, 40 + 37};
} // namespace at

QString artifactsFolder() {
    const QString folder = QStringLiteral(VELMARIN_BUILD_DIR "/two-desktops");
    QDir(folder).mkpath(QStringLiteral("."));
    return folder;
}

// Runs an X client to its end and returns what it printed.
QString xclient(const QString& display, const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(20000))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One partner: a profile (config, data and state folders), a screen, and the app when it runs.
class Partner {
public:
    // Mid-day on the local clock, chosen once so a restarted app keeps its zone: the pet is awake
    // to be fed whenever the test runs.
    Partner(QString name, QString server, int screen)
        : name_(std::move(name)), server_(std::move(server)), screen_(screen), tz_(middayTz()) {
        for (const char* sub : {"config", "data", "state"})
            QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
    }
    ~Partner() { kill(); }

    void start(const vm::test::CloudProcess& cloud) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XCTestConfigurationFilePath"));
        env.insert(QStringLiteral("DISPLAY"), display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir_.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("VELMARIN_CLOUD_URL"), cloud.httpBase());
        env.insert(QStringLiteral("VELMARIN_LIVE_URL"), cloud.wsBase());
        env.insert(QStringLiteral("VELMARIN_INVITE_URL"), cloud.httpBase());
        env.insert(QStringLiteral("VELMARIN_KEYS"), QStringLiteral("file"));
        env.insert(QStringLiteral("VELMARIN_TEST_HOOKS"), QStringLiteral("1"));
        env.insert(QStringLiteral("TZ"), tz_);
        process_ = std::make_unique<QProcess>();
        process_->setProcessEnvironment(env);
        process_->setStandardErrorFile(dir_.filePath(QStringLiteral("stderr.txt")), QIODevice::Append);
        process_->start(QStringLiteral(VELMARIN_APP_BINARY), {});
    }
    // As a crash would.
    void kill() {
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(5000);
        }
        process_.reset();
    }
    bool running() const { return process_ && process_->state() == QProcess::Running; }

    QString display() const { return server_ + u'.' + QString::number(screen_); }

    // The lines of the app's own log so far containing `text`. A hang report quotes the last
    // event it saw; that quote is not the event.
    int count(const QString& text) const {
        QFile file(dir_.filePath(QStringLiteral("state/Velmarin/logs/velmarin.log")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const qsizetype at = line.indexOf(text), quote = line.indexOf(QStringLiteral(" · last event: "));
            n += at >= 0 && (quote < 0 || at < quote);
        }
        return n;
    }
    // Waits (bounded) until the log holds at least `n` lines containing `text`.
    bool waitFor(const QString& text, int n = 1, int ms = kWaitMs) const {
        return QTest::qWaitFor([&] { return count(text) >= n; }, ms);
    }

    // The real pointer and keyboard on this partner's screen.
    void move(QPoint p) const {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--screen"), QString::number(screen_),
                 QString::number(p.x()), QString::number(p.y())});
    }
    void click(QPoint p) const {
        move(p);
        QTest::qWait(60);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    void type(const QString& text) const {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }
    void key(const QString& name) const { xdotool({QStringLiteral("key"), name}); }
    void wheelDown(int clicks) const {
        xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("5")});
    }

    // The app's answer to a test hook line ("panel" → "panel X Y W H visible").
    QString ask(const QByteArray& line, const QString& prefix) {
        process_->write(line + "\n");
        const QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired() && process_->state() == QProcess::Running) {
            while (process_->canReadLine()) {
                const QString out = QString::fromUtf8(process_->readLine()).trimmed();
                if (out.startsWith(prefix))
                    return out;
            }
            process_->waitForReadyRead(100);
        }
        return {};
    }

    // This partner's whole screen as a PNG in the artifacts folder; also returned.
    QImage screenshot(const QString& step) const {
        const QString file = artifactsFolder() + QStringLiteral("/%1-%2.png").arg(step, name_);
        xclient(display(), QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        return QImage(file);
    }

    // The visible window with exactly this title on this screen; invalid when none.
    QRect windowRect(const QString& title) const {
        const QString out = xclient(display(), QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--screen"), QString::number(screen_),
                                     QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     u'^' + QRegularExpression::escape(title) + u'$',
                                     QStringLiteral("getwindowgeometry")});
        const QRegularExpressionMatch m = QRegularExpression(
            QStringLiteral("Position: (\\d+),(\\d+).*\\n\\s*Geometry: (\\d+)x(\\d+)")).match(out);
        return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                    m.captured(4).toInt())
                            : QRect();
    }
    bool hasWindow(const QString& title) const { return windowRect(title).isValid(); }

    // Answers the app's "Allow notifications from Velmarin?" question with Allow (the right-hand
    // button of two at its bottom right).
    bool allowNotifications() const {
        QRect box;
        const auto found = QTest::qWaitFor([&] {
            box = windowRect(QStringLiteral("Velmarin"));
            return box.width() > 100;
        }, kWaitMs);
        if (!found)
            return false;
        QTest::qWait(300);
        click(box.bottomRight() + QPoint(-60, -27));
        return waitFor(QStringLiteral("onboarding: notifications allowed"));
    }

    // Hover opens the notch; the frame monitor's span says when it has come to rest.
    bool openNotch() const {
        const int opened = count(QStringLiteral("[perf] notch open"));
        move(at::pill);
        return waitFor(QStringLiteral("[perf] notch open"), opened + 1);
    }
    bool closeNotch() const {
        const int closed = count(QStringLiteral("[perf] notch close"));
        move(at::away);
        return waitFor(QStringLiteral("[perf] notch close"), closed + 1);
    }
    void showTab(int index) const {
        click(at::tab(index));
        QTest::qWait(kSettleMs);
    }

private:
    void xdotool(const QStringList& args) const { xclient(server_, QStringLiteral("xdotool"), args); }

    QString name_;
    QString server_;
    int screen_;
    QString tz_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
};

// The six letters of the invite code in the newest mail the service spooled.
QString inviteCodeFromMail(const QString& spool) {
    QString code;
    (void)QTest::qWaitFor([&] {
        const QStringList mails = QDir(spool).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Time);
        if (mails.isEmpty())
            return false;
        QFile f(QDir(spool).filePath(mails.first()));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray raw = f.readAll();
        const qsizetype split = raw.indexOf("\r\n\r\n");
        const QString body = QString::fromUtf8(QByteArray::fromBase64(raw.mid(split + 4)));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("invite code: ([A-Z0-9]{6})")).match(body);
        code = m.captured(1);
        return m.hasMatch();
    }, kWaitMs);
    return code;
}

class TwoDesktops : public ::testing::Test {
protected:
    void SetUp() override {
        server = privateXDisplay(2);
        if (server.isEmpty())
            GTEST_SKIP() << "no X server (VELMARIN_TEST_DISPLAY)";
        // Ada's desktop has no compositing manager (her notch panel is cut to its drawing), Ben's
        // has one (his splash is see-through).
        for (int screen : {1}) {
            auto& c = compositors.emplace_back(std::make_unique<QProcess>());
            c->start(QStringLiteral("xcompmgr"), {QStringLiteral("-d"), server + u'.' + QString::number(screen)});
            ASSERT_TRUE(c->waitForStarted(10000)) << "xcompmgr";
        }
        ASSERT_TRUE(startCloud(0));
        ada = std::make_unique<Partner>(QStringLiteral("ada"), server, 0);
        ben = std::make_unique<Partner>(QStringLiteral("ben"), server, 1);
    }
    void TearDown() override {
        ada.reset();
        ben.reset();
        cloud.reset();
        for (auto& c : compositors) {
            c->terminate();
            c->waitForFinished(5000);
        }
    }

    // The service on the given port (0: a free one), always on the same data folder.
    bool startCloud(quint16 port) {
        CloudProcess::Options options;
        options.dataFolder = cloudData.path();
        options.showLog = false;
        if (port != 0)
            options.extraArgs = {QStringLiteral("--port"), QString::number(port)};
        cloud = std::make_unique<CloudProcess>(options);
        return cloud->start();
    }

    void screenshots(const QString& step) {
        ada->screenshot(step);
        ben->screenshot(step);
    }

    QString server;
    std::vector<std::unique_ptr<QProcess>> compositors;
    QTemporaryDir cloudData;
    std::unique_ptr<CloudProcess> cloud;
    std::unique_ptr<Partner> ada; // invites, on the first screen
    std::unique_ptr<Partner> ben; // joins, on the second
};

// Through one onboarding step that ends on a log line; the next screen slides in.
#define STEP(partner, action, logged)                                                                   \
    do {                                                                                               \
        const int before_ = (partner).count(logged);                                                   \
        action;                                                                                        \
        ASSERT_TRUE((partner).waitFor(logged, before_ + 1)) << "no \"" << QString(logged).toStdString() \
                                                            << "\"";                                   \
        QTest::qWait(kSettleMs);                                                                       \
    } while (false)

TEST_F(TwoDesktops, ACouplesDay) {
    const QString welcome = QStringLiteral("Welcome to Velmarin");
    ada->start(*cloud);
    ben->start(*cloud);
    ASSERT_TRUE(ada->waitFor(QStringLiteral("onboarding: started at welcome")));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("onboarding: started at welcome")));
    QPoint adaWindow, benWindow;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect a = ada->windowRect(welcome), b = ben->windowRect(welcome);
        adaWindow = a.topLeft();
        benWindow = b.topLeft();
        return a.isValid() && b.isValid();
    }, kWaitMs));
    QTest::qWait(kSettleMs);
    screenshots(QStringLiteral("01-welcome"));

    // Ada: her name, notifications, then the invite by mail.
    STEP(*ada, ada->click(adaWindow + at::getStarted), QStringLiteral("onboarding: welcome → name"));
    STEP(*ada, (ada->click(adaWindow + at::textField), ada->type(QStringLiteral("Ada")), ada->key(QStringLiteral("Return"))),
         QStringLiteral("onboarding: name → notifications"));
    ada->click(adaWindow + at::primary);
    ASSERT_TRUE(ada->allowNotifications());
    ASSERT_TRUE(ada->waitFor(QStringLiteral("onboarding: notifications → invite")));
    QTest::qWait(kSettleMs);
    ada->click(adaWindow + at::email);
    ada->type(QStringLiteral("ben@example.org"));
    STEP(*ada, ada->click(adaWindow + at::sendInvite), QStringLiteral("onboarding: send invite email took"));
    const QString code = inviteCodeFromMail(cloud->spoolFolder());
    ASSERT_EQ(code.size(), 6);
    screenshots(QStringLiteral("02-invite-sent"));

    // Ben: he has a code, his name, notifications, then the code from the mail.
    STEP(*ben, ben->click(benWindow + at::haveInviteCode), QStringLiteral("onboarding: welcome → name"));
    STEP(*ben, (ben->click(benWindow + at::textField), ben->type(QStringLiteral("Ben")), ben->key(QStringLiteral("Return"))),
         QStringLiteral("onboarding: name → notifications"));
    ben->click(benWindow + at::primary);
    ASSERT_TRUE(ben->allowNotifications());
    ASSERT_TRUE(ben->waitFor(QStringLiteral("onboarding: notifications → join")));
    QTest::qWait(kSettleMs);
    STEP(*ben, (ben->click(benWindow + at::textField), ben->type(code), ben->key(QStringLiteral("Return"))),
         QStringLiteral("onboarding: look up code took"));
    ben->click(benWindow + at::primary); // "Yes, Ask to Join"
    screenshots(QStringLiteral("03-asked-to-join"));

    // Ada's window turns to "Ben wants to join" (its pink yes button) within a poll or two.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QColor c = ada->screenshot(QStringLiteral("04-request")).pixelColor(adaWindow + at::yesItsMyLove);
        return c.red() > 200 && c.green() < 120;
    }, kWaitMs)) << "no join request on Ada's screen";
    QTest::qWait(kSettleMs);
    STEP(*ada, ada->click(adaWindow + at::yesItsMyLove), QStringLiteral("onboarding: invite → date"));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("onboarding: join → login")));
    QTest::qWait(kSettleMs);
    STEP(*ada, ada->click(adaWindow + at::primary), QStringLiteral("onboarding: date → login"));
    STEP(*ada, ada->click(adaWindow + at::primary), QStringLiteral("onboarding: login → done"));
    STEP(*ben, ben->click(benWindow + at::primary), QStringLiteral("onboarding: login → done"));
    screenshots(QStringLiteral("05-all-set"));
    ada->click(adaWindow + at::primary);
    ben->click(benWindow + at::primary);

    // Both windows close and both notches hang at the top centre.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ada->hasWindow(welcome) && !ben->hasWindow(welcome); }, kWaitMs));
    EXPECT_EQ(ada->ask("panel", QStringLiteral("panel ")), QStringLiteral("panel 616 0 688 510 visible"));
    EXPECT_EQ(ben->ask("panel", QStringLiteral("panel ")), QStringLiteral("panel 616 0 688 510 visible"));
    ASSERT_TRUE(ada->waitFor(QStringLiteral("ping subscription saved")));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("ping subscription saved")));
    ada->move(at::away);
    ben->move(at::away);
    QTest::qWait(kSettleMs);
    screenshots(QStringLiteral("06-paired"));

    // An emoji tapped on Ada's notch pours out of Ben's.
    ASSERT_TRUE(ada->openNotch());
    ada->showTab(at::emojiTab);
    screenshots(QStringLiteral("07-emoji-page"));
    ada->click(at::heart);
    ASSERT_TRUE(ada->waitFor(QStringLiteral("tap: emoji #1 ❤️")));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("found 1 emoji ❤️")));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("effect: 1 arrived (❤️)")));
    QTest::qWait(300);
    screenshots(QStringLiteral("08-emoji-pours"));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("[perf] pour ❤️")));
    // Full screen: the kiss splashes over Ben's whole screen (the compositor makes it see-through).
    ada->click(at::fullScreen);
    QTest::qWait(300);
    ada->click(at::kiss);
    ASSERT_TRUE(ada->waitFor(QStringLiteral("tap: emoji #2 😘")));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("effect: 1 arrived (😘)")));
    QTest::qWait(500);
    screenshots(QStringLiteral("08-emoji-splash"));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("[perf] splash 😘")));

    // A whisper typed on Ada's scrolls across Ben's closed notch and comes back delivered.
    ada->showTab(at::whispersTab);
    ada->click(at::whisperField);
    ada->type(QStringLiteral("lunch at one?"));
    ada->key(QStringLiteral("Return"));
    ASSERT_TRUE(ada->waitFor(QStringLiteral("tap: note (3 words")));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("found note")));
    QTest::qWait(600);
    screenshots(QStringLiteral("09-whisper-scrolls"));
    ASSERT_TRUE(ada->waitFor(QStringLiteral("delivered: partner showed my note")));
    screenshots(QStringLiteral("10-whisper-delivered"));

    // A mood, and the pet adopted and fed.
    ada->showTab(at::moodTab);
    ada->click(at::happy);
    ASSERT_TRUE(ada->waitFor(QStringLiteral("tap: mood ")));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("found mood ")));
    ada->showTab(at::petTab);
    ada->click(at::adopt);
    ASSERT_TRUE(ada->waitFor(QStringLiteral("tap: adopted a ")));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("found pet")));
    QTest::qWait(kSettleMs);
    const int petsFound = ben->count(QStringLiteral("found pet"));
    ada->click(at::feed);
    ASSERT_TRUE(ada->waitFor(QStringLiteral("tap: pet feed")));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("found pet"), petsFound + 1));
    screenshots(QStringLiteral("11-mood-and-pet"));

    // A photo: Ada chooses a file in the file dialog (typing its path, as one can); it downloads
    // on Ben's side and shows on his Home page.
    QTemporaryDir pictures;
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(255, 140, 160));
    const QString file = pictures.filePath(QStringLiteral("us.png"));
    ASSERT_TRUE(picture.save(file));
    ada->showTab(at::photoTab);
    ada->click(at::choosePhoto);
    const QString chooser = QStringLiteral("Choose a photo for your love");
    QRect dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = ada->windowRect(chooser)).isValid(); }, kWaitMs));
    ada->move(dialog.center());
    QTest::qWait(kSettleMs);
    ada->type(file);
    ada->key(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ada->hasWindow(chooser); }, kWaitMs));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("photo downloaded (")));
    ASSERT_TRUE(ada->waitFor(QStringLiteral("delivered: partner downloaded my photo")));
    ASSERT_TRUE(ben->openNotch());
    ben->showTab(at::homeTab);
    screenshots(QStringLiteral("12-photo"));
    const QImage home = ben->screenshot(QStringLiteral("12-photo"));
    // The Home page's photo tile (its left half) now holds the pink picture.
    const QColor tile = home.pixelColor(at::panelLeft + 174, 160);
    EXPECT_TRUE(tile.red() > 200 && tile.green() > 100 && tile.green() < 180) << tile.name().toStdString();
    ASSERT_TRUE(ben->closeNotch());
    ada->move(at::away);
    QTest::qWait(kSettleMs);

    // The service dies mid-day; what Ada sends meanwhile arrives once it is back, once.
    const quint16 port = cloud->port();
    cloud->kill();
    ASSERT_TRUE(ada->openNotch());
    ada->showTab(at::emojiTab);
    ada->click(at::heart);
    ASSERT_TRUE(ada->waitFor(QStringLiteral("tap: emoji #3 ❤️")));
    ada->showTab(at::whispersTab);
    ada->click(at::whisperField);
    ada->type(QStringLiteral("still there?"));
    ada->key(QStringLiteral("Return"));
    ASSERT_TRUE(ada->waitFor(QStringLiteral("tap: note (2 words")));
    ASSERT_TRUE(ada->closeNotch());
    screenshots(QStringLiteral("13-service-down"));
    // Ben's log names each note found ("found note (…)", or "…, note (…)" beside other news).
    const int notesFound = ben->count(QStringLiteral("note ("));
    ASSERT_TRUE(startCloud(port)) << cloud->errorText().toStdString();
    ASSERT_TRUE(ben->waitFor(QStringLiteral("effect: 1 arrived"), 3, kRecoverMs));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("note ("), notesFound + 1, kRecoverMs));
    QTest::qWait(2000);
    EXPECT_EQ(ben->count(QStringLiteral("effect: ")), 3);
    EXPECT_EQ(ben->count(QStringLiteral("note (")), notesFound + 1);
    screenshots(QStringLiteral("14-service-back"));

    // Ben's app dies and starts again: paired, no onboarding, his notch back.
    const int starts = ben->count(QStringLiteral("started: paired"));
    ben->kill();
    ben->start(*cloud);
    ASSERT_TRUE(ben->waitFor(QStringLiteral("launched Velmarin"), 2));
    // The notch comes with the couple state, a few turns after the launch line (the fonts first).
    ASSERT_TRUE(ben->waitFor(QStringLiteral("started: paired"), starts + 1));
    EXPECT_EQ(ben->ask("panel", QStringLiteral("panel ")), QStringLiteral("panel 616 0 688 510 visible"));
    EXPECT_EQ(ben->count(QStringLiteral("onboarding: started")), 1);
    EXPECT_FALSE(ben->hasWindow(welcome));

    // Ben whispers markup: Ada's notch shows the characters as typed.
    ASSERT_TRUE(ben->openNotch());
    ben->showTab(at::whispersTab);
    screenshots(QStringLiteral("15-ben-back"));
    const int notes = ada->count(QStringLiteral("found note"));
    ben->click(at::whisperField);
    ben->type(QStringLiteral("<b>hug</b> & <i>kiss</i>"));
    ben->key(QStringLiteral("Return"));
    ASSERT_TRUE(ben->waitFor(QStringLiteral("tap: note (")));
    ASSERT_TRUE(ben->closeNotch());
    ASSERT_TRUE(ada->waitFor(QStringLiteral("found note"), notes + 1));
    QTest::qWait(800);
    screenshots(QStringLiteral("16-markup-whisper"));
    EXPECT_TRUE(ben->waitFor(QStringLiteral("delivered: partner showed my note")));

    // Ada hides for an hour from her settings; Ben's header says till when.
    ASSERT_TRUE(ada->openNotch());
    ada->click(at::gear);
    QTest::qWait(kSettleMs);
    ada->move(at::pageArea);
    ada->wheelDown(12);
    QTest::qWait(kSettleMs);
    screenshots(QStringLiteral("17-settings"));
    ada->click(at::hideOneHour);
    ASSERT_TRUE(ada->waitFor(QStringLiteral("hidden until ")));
    ada->move(at::away);
    ASSERT_TRUE(ben->openNotch());
    QTest::qWait(3000);
    screenshots(QStringLiteral("18-hiding"));
}

} // namespace
} // namespace vm::test
