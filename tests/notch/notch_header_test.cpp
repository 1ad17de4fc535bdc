// The header's choices: the closed row's right wing at minute boundaries, the status lines and the
// status pill's line at three widths.
#include "notch/notch_header.h"
#include "kit/heartbeat.h"
#include "model/calendar.h"
#include "notch/notch_geometry.h"
#include "notch/support/notch_fixture.h"
#include "platform/translations.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace vm::test {
namespace {

using Wing = NotchHeaderView::RightWing;

TEST(NotchHeader, RightWingAtAMoment) {
    const Date now{800000000.0};
    Outbox away;
    away.awayUntil = now.adding(60);
    away.mood = QStringLiteral("😊");
    Outbox mood;
    mood.mood = QStringLiteral("😊");
    Outbox unknownMood;
    unknownMood.mood = QStringLiteral("🦄");
    struct Case {
        const char* name;
        Outbox partner;
        bool words;
        Date at;
        Wing::Kind kind;
        bool word;
    } cases[] = {
        {"away", away, true, now, Wing::Kind::away, false},
        {"away ended at its minute", away, true, now.adding(60), Wing::Kind::mood, true},
        {"mood with word", mood, true, now, Wing::Kind::mood, true},
        {"words off", mood, false, now, Wing::Kind::mood, false},
        {"a mood with no word", unknownMood, true, now, Wing::Kind::mood, false},
        {"nothing: the heart", Outbox{}, true, now, Wing::Kind::heart, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Wing wing = NotchHeaderView::rightWing(c.partner, c.words, c.at);
        EXPECT_EQ(wing.kind, c.kind);
        EXPECT_EQ(wing.word.has_value(), c.word);
        if (wing.word)
            EXPECT_EQ(*wing.word, wing.word->toLower());
    }
}

TEST(NotchHeader, ReevaluatesAtEachMinuteBoundary) {
    NotchFixture f;
    // Away until the next minute boundary plus one minute.
    const Date now = f.clock.now();
    const double toBoundary = MinuteTicker::secondsToNextMinute(now);
    Outbox partner;
    partner.awayUntil = now.adding(toBoundary + 60);
    f.couple.partnerPublishes(partner);
    NotchView& view = f.build();
    NotchHeaderView* header = view.header();
    EXPECT_EQ(header->currentWing().kind, Wing::Kind::away);
    EXPECT_EQ(header->statusLines().size(), 3);
    f.clock.advance(toBoundary + 59.9);
    EXPECT_EQ(header->currentWing().kind, Wing::Kind::away);
    f.clock.advance(0.1); // the boundary at which the hiding ends
    EXPECT_EQ(header->currentWing().kind, Wing::Kind::heart);
    EXPECT_TRUE(header->statusLines().isEmpty());
}

// Paused (nobody sees the screen), the header takes no minute wakes; on return it catches up at
// once: a hiding that ended meanwhile gives way to the heart without waiting for a boundary.
TEST(NotchHeader, MinuteWakesStopWhilePausedAndCatchUpOnReturn) {
    NotchFixture f;
    const Date now = f.clock.now();
    const double toBoundary = MinuteTicker::secondsToNextMinute(now);
    Outbox partner;
    partner.awayUntil = now.adding(toBoundary + 60);
    f.couple.partnerPublishes(partner);
    NotchView& view = f.build();
    NotchHeaderView* header = view.header();
    ASSERT_EQ(header->currentWing().kind, Wing::Kind::away);
    const Date evaluated = header->evaluatedAt();
    f.ticker.setPaused(true);
    f.clock.advance(toBoundary + 90);
    EXPECT_EQ(header->evaluatedAt(), evaluated);
    EXPECT_EQ(header->currentWing().kind, Wing::Kind::away);

    f.ticker.setPaused(false);
    const Date back = f.clock.now();
    EXPECT_EQ(header->evaluatedAt(), back);
    EXPECT_EQ(header->currentWing().kind, Wing::Kind::heart);
    f.clock.advance(MinuteTicker::secondsToNextMinute(back) + 0.1);
    EXPECT_GT(header->evaluatedAt().toUnix(), back.toUnix()); // the minute wakes again
}

// Records when the header paints (the beat's phase) and what its heart's box then shows.
struct HeartPaints : QObject {
    HeartPaints(NotchHeaderView& header, FrameTicker& ticker) : header(header), ticker(ticker) {
        header.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !grabbing)
            phases.append(ticker.now() - header.beatStart());
        return false;
    }
    // The heart's box as it is on screen now.
    QImage heart() {
        grabbing = true;
        const QImage image = header.grab(header.heartBox().adjusted(-3, -3, 3, 3).toAlignedRect()).toImage();
        grabbing = false;
        return image;
    }
    NotchHeaderView& header;
    FrameTicker& ticker;
    QList<double> phases;
    bool grabbing = false;
};

// The closed row's heart takes frames through each beat's pulses and none through the rest, nor
// while the header is hidden; each frame it takes shows a picture that differs from the last, and
// is painted in the turn of the event loop that takes it.
TEST(NotchHeader, TheHeartTakesFramesOnlyWhileItBeats) {
    NotchFixture f;
    NotchHeaderView header(f.state(), QSizeF(180, 32), f.clock, f.ticker);
    header.resize(420, 32);
    ASSERT_EQ(header.currentWing().kind, Wing::Kind::heart);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    ASSERT_TRUE(f.ticker.isRunning(&header));
    const double frame = 1.0 / 64;
    // To the moment just before the next beat: frames until the rest is reached, then none.
    const double elapsed = f.ticker.now() - header.beatStart();
    double nextBeat = (std::floor(elapsed / Heartbeat::period) + 1) * Heartbeat::period;
    if (nextBeat - elapsed < frame)
        nextBeat += Heartbeat::period;
    f.advance(nextBeat - elapsed - frame / 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.ticker.wantsFrames());
    EXPECT_TRUE(f.ticker.isRunning(&header));

    HeartPaints paints(header, f.ticker);
    for (int beat = 0; beat < 2; ++beat) {
        SCOPED_TRACE(beat);
        // Through the pulses the heart takes only the frames that change its picture (its size
        // by a pixel or more), resting between them (a rest's wake brings its frame with it),
        // until the rest between beats. The frame clock ticks at every step while it is wanted.
        paints.phases.clear();
        QImage last = paints.heart();
        double lastFrame = 0;
        for (int i = 0; i < 1000; ++i) {
            const auto before = paints.phases.size();
            f.advance(frame);
            // Woken alone (no frame clock runs beside it), a frame is painted in the turn that
            // takes it: nothing is left posted for the next one.
            const auto painted = paints.phases.size();
            QCoreApplication::processEvents();
            EXPECT_EQ(paints.phases.size(), painted) << "a frame painted a turn late";
            if (paints.phases.size() == before)
                continue;
            lastFrame = paints.phases.last();
            const QImage now = paints.heart();
            EXPECT_NE(now, last) << "a frame that changes nothing at " << lastFrame;
            last = now;
            if (Heartbeat::restLeft(lastFrame) > 0)
                break;
        }
        const double phase = std::fmod(lastFrame, Heartbeat::period);
        // The pulses take 0.85 s: the last frame is the rest's first, at scale 1 (the first moment
        // of the rest on the display's frames, woken half a frame after it, painted by the end of
        // that step).
        EXPECT_GE(phase, 0.85);
        EXPECT_LT(phase, 0.85 + 1.5 / 60 + frame);
        EXPECT_DOUBLE_EQ(Heartbeat::scale(lastFrame), 1.0);
        const auto frames = paints.phases.size();
        EXPECT_GE(frames, 5);                                   // the pulses are seen
        EXPECT_LT(frames, static_cast<int>(0.85 / frame) / 2); // but not every frame of them
        f.advance(Heartbeat::period - phase - frame / 2); // just before the next beat
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.phases.size(), frames); // nothing through the rest
        EXPECT_FALSE(f.ticker.wantsFrames());
    }

    // Hidden: no frames, and the wake for the next beat is dropped.
    header.hide();
    EXPECT_FALSE(f.ticker.isRunning(&header));
    header.show();
    for (int i = 0; i < 1000 && f.ticker.wantsFrames(); ++i)
        f.advance(frame);
    ASSERT_FALSE(f.ticker.wantsFrames());
    const auto resting = f.clock.pendingTimers();
    header.hide();
    EXPECT_EQ(f.clock.pendingTimers(), resting - 1);
    EXPECT_FALSE(f.ticker.isRunning());

    // Open, the closed row's heart is gone: frames for the cross-fade only.
    header.show();
    header.setOpen(true);
    EXPECT_TRUE(f.ticker.wantsFrames());
    f.advance(NotchHeaderView::fadeLength);
    f.advance(frame);
    EXPECT_FALSE(f.ticker.isRunning());
}

// Nobody watching (the ticker paused, as the screen presence does): the heart takes no frames and
// its wakes pass; back, it beats again from the next frame.
TEST(NotchHeader, TheHeartPausesWhileNobodyWatchesAndBeatsOnReturn) {
    NotchFixture f;
    NotchHeaderView header(f.state(), QSizeF(180, 32), f.clock, f.ticker);
    header.resize(420, 32);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    HeartPaints paints(header, f.ticker);
    const double frame = 1.0 / 64;
    f.ticker.setPaused(true);
    QCoreApplication::processEvents();
    paints.phases.clear();
    for (int i = 0; i < 3 * 64 * 3; ++i) // three beats' time
        f.advance(frame);
    QCoreApplication::processEvents();
    EXPECT_TRUE(paints.phases.isEmpty());
    EXPECT_TRUE(f.ticker.isRunning(&header));

    f.ticker.setPaused(false);
    for (int i = 0; i < 64 * 3 && paints.phases.size() < 3; ++i) {
        f.advance(frame);
        QCoreApplication::processEvents();
    }
    EXPECT_GE(paints.phases.size(), 3);
}

// Without a photo the avatar shows the name's whole first character: an emoji or a flag in its
// own colours, never half of one (which draws as a box).
TEST(PartnerAvatar, DrawsTheNamesWholeFirstCharacter) {
    const auto pixels = [](const char* name, const std::function<bool(QColor)>& counts) {
        QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        PartnerAvatar::paint(p, QRectF(0, 0, 80, 80), QImage(), QString::fromUtf8(name));
        p.end();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += counts(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // Neither the pink disc nor the white letter is yellow or blue.
    const auto yellow = [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 100; };
    const auto blue = [](QColor c) { return c.blue() > 120 && c.red() < 80; };
    EXPECT_GT(pixels("\U0001F600bo", yellow), 100);
    EXPECT_GT(pixels("\U0001F1EB\U0001F1F7 Am\u00E9lie", blue), 100);
    EXPECT_EQ(pixels("Ben", yellow), 0);
}

TEST(StatusPill, LinesOfEachStatus) {
    const Date now{800000000.0};
    using S = AppState::PartnerStatus;
    const QStringList asleep = StatusPill::lines(S{S::Asleep{now.adding(-20 * 60)}}, QStringLiteral("BEN"), now);
    EXPECT_EQ(asleep, (QStringList{QStringLiteral("💤 ben's computer is asleep · 20m ago"),
                                   QStringLiteral("💤 computer asleep · 20m ago"), QStringLiteral("💤 asleep")}));
    EXPECT_EQ(StatusPill::lines(S{S::Hidden{}}, QStringLiteral("Ben"), now),
              (QStringList{QStringLiteral("🙈 ben hid the notch for now"), QStringLiteral("🙈 hid the notch"),
                           QStringLiteral("🙈 hiding")}));
    // The hiding end in the short time style, without seconds in any locale, in lower case.
    setCurrentTimeZone(QTimeZone("Europe/Berlin"));
    const Date until = Date::fromQDateTime(QDateTime(QDate(2026, 3, 10), QTime(15, 48, 2), QTimeZone("Europe/Berlin")));
    const QLocale saved;
    for (const auto& [locale, time] : {std::pair{"C", "15:48"}, std::pair{"en_US", "3:48 pm"},
                                        std::pair{"de_DE", "15:48"}}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        QStringList hidden = StatusPill::lines(S{S::Hidden{until}}, QStringLiteral("Ben"), now);
        for (QString& line : hidden)
            line.replace(QChar(0x202F), u' '); // Qt's locale data spaces the day period narrowly
        EXPECT_EQ(hidden.value(0), QStringLiteral("🙈 ben's hiding till ") + QString::fromLatin1(time)) << locale;
        EXPECT_EQ(hidden.value(1), QStringLiteral("🙈 hiding till ") + QString::fromLatin1(time)) << locale;
    }
    QLocale::setDefault(saved);
    setCurrentTimeZone(std::nullopt);
    // The partner's name is text, whatever it holds.
    EXPECT_TRUE(StatusPill::lines(S{S::Hidden{}}, QStringLiteral("<b>Ben</b>"), now)[0].contains(u"<b>ben</b>"));
}

// Every language tells until when the partner hides: beside the pill Linux screens get, the line
// the slot shows still carries the time, whichever of the two lines with it fits first.
TEST(StatusPill, TheHidingEndFitsInEveryLanguage) {
    const Date now{800000000.0};
    using S = AppState::PartnerStatus;
    setCurrentTimeZone(QTimeZone("Europe/Berlin"));
    // The widest time of day in each style.
    const Date until = Date::fromQDateTime(QDateTime(QDate(2026, 3, 10), QTime(22, 48), QTimeZone("Europe/Berlin")));
    const QLocale saved;
    const double offered = StatusPill::maxWidth(NotchGeometry::pillWidth);
    for (const char* name : {"en_US", "fr_FR", "de_DE"}) {
        SCOPED_TRACE(name);
        const QLocale locale{QString::fromLatin1(name)};
        QLocale::setDefault(locale);
        installTranslations(locale);
        const QString time = locale.toString(QTime(22, 48), QLocale::ShortFormat).toLower();
        for (const char* partner : {"Ben", "Amélie"}) {
            const QStringList lines = StatusPill::lines(S{S::Hidden{until}}, QString::fromUtf8(partner), now);
            ASSERT_EQ(lines.size(), 3);
            const int shown = StatusPill::choose(lines, offered);
            EXPECT_LE(shown, 1) << lines.join(" | ").toStdString() << " in " << offered;
            EXPECT_TRUE(lines[shown].contains(time)) << lines[shown].toStdString();
            EXPECT_LE(StatusPill::idealWidth(lines[1]), offered) << lines[1].toStdString();
        }
    }
    QLocale::setDefault(saved);
    installTranslations(saved);
    setCurrentTimeZone(std::nullopt);
}

TEST(StatusPill, ChoosesTheLongestLineThatFits) {
    const QStringList lines{QStringLiteral("💤 ben's computer is asleep · 20m ago"), QStringLiteral("💤 computer asleep · 20m ago"),
                            QStringLiteral("💤 asleep")};
    const double longW = StatusPill::idealWidth(lines[0]), mediumW = StatusPill::idealWidth(lines[1]),
                 shortW = StatusPill::idealWidth(lines[2]);
    ASSERT_LT(mediumW, longW);
    struct Case {
        double width;
        int chosen;
    } cases[] = {{longW, 0}, {longW - 1, 1}, {mediumW - 1, 2}, {shortW - 1, 2}, {0, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(StatusPill::choose(lines, c.width), c.chosen) << c.width;
    // Beside a 180-point pill the slot offers 290 − 90 − 42 = 158 points; never less than none.
    EXPECT_EQ(StatusPill::maxWidth(180), 158);
    EXPECT_EQ(StatusPill::maxWidth(600), 0);
}

} // namespace
} // namespace vm::test
