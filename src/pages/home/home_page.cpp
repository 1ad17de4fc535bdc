/*
 * Lays out and paints the Home page's four cards and keeps them in step with the couple state. The
 * page holds one HomeCards value; the cards keep no copy and read it through the page whenever
 * they paint. A timeline tick or a state signal leads to refresh(), which builds a new value,
 * compares it with the old one, stores it, and repaints just the cards that differ. The same value
 * also feeds the descriptions for assistive technology. A click on a card asks the page's context
 * to open the matching tab.
 */
#include "pages/home/home_page.h"

#include "model/constants.h"
#include "kit/fonts.h"
#include "kit/notch_hint.h"
#include "kit/photo_style.h"
#include "kit/shapes.h"
#include "kit/symbols.h"
#include "kit/tickers.h"
#include "pages/shared/beating_heart_painter.h"
#include "pages/shared/card_button.h"
#include "pages/shared/character_pair.h"
#include "pages/shared/format.h"
#include "pages/shared/text.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace vm {

namespace {

// Shared base of the four cards: it names the card, opens its tab on a click and gives the
// painters access to the page's current texts. It refers back to the page, which is also passed on
// as the card's parent.
class HomeCard : public CardButton {
public:
    HomeCard(HomePage* page, NotchTab opens) : CardButton(page), page_(page) {
        // A reader names the card by the page it opens.
        setAccessibleName(title(opens));
        // `go` may be unset, so it is tested at the moment of the click and a click without it
        // does nothing.
        connect(this, &QAbstractButton::clicked, this, [page, opens] {
            if (page->context().go)
                page->context().go(opens);
        });
    }

protected:
    const HomeCards& cards() const { return page_->cards(); }
    HomePage* page_;
};

class PhotoCard final : public HomeCard {
public:
    explicit PhotoCard(HomePage* page) : HomeCard(page, NotchTab::photo) {
        setObjectName(QStringLiteral("photoCard"));
        // The photo style is one setting shared beyond this card, and a change to it does not pass
        // through refresh(), so the card has to repaint itself.
        connect(&PhotoStyleSetting::shared(), &PhotoStyleSetting::styleChanged, this, [this] { update(); });
    }

protected:
    void paintCard(QPainter& p, const QRectF& r) override {
        // The empty card shows the same photoText field, which then holds the "no photo yet"
        // sentence instead of a caption.
        if (!cards().hasPhoto) {
            paintEmpty(p, r);
            return;
        }
        // The picture comes straight from the state at paint time and is not part of HomeCards. A
        // new picture with an unchanged caption therefore needs its own update(), which the
        // constructor's photo handler gives.
        paintTreatedPhoto(p, r, page_->state().partnerPhoto(), cardRadius, PhotoStyleSetting::shared().style());
        // The shade is clear down to the middle of the card and darkens to 55% black at the bottom
        // edge, so the near-white caption stays readable over a bright picture.
        QLinearGradient shade(r.topLeft(), r.bottomLeft());
        shade.setColorAt(0.5, Qt::transparent);
        shade.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.55f));
        p.fillPath(continuousRoundedRect(r, cardRadius), shade);
        const QFont font = notchFont(11.5, QFont::Medium);
        const double h = lineHeight(font);
        drawLine(p, QRectF(r.left() + 12, r.bottom() - 10 - h, r.width() - 24, h), cards().photoText,
                 {font, QColor::fromRgbF(1, 1, 1, 0.9f)});
    }

private:
    void paintEmpty(QPainter& p, const QRectF& r) {
        fillCard(p, r, Palette::card());
        const CharacterPair pair{QStringLiteral("pip-happy"), QStringLiteral("bun-happy"), 64, 0.85};
        const QSizeF one = pair.size();
        const QFont font = notchFont(12, QFont::Medium, FontDesign::rounded);
        // The text box is only inset at the sides; its height is the card's, which leaves the
        // wrapped text room to be measured.
        const QRectF textBox = r.adjusted(12, 0, -12, 0);
        const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
        // Measuring and drawing must use the same font, width and flags, or the text could wrap
        // differently and no longer fit the measured height.
        const QRectF measured = QFontMetricsF(font).boundingRect(textBox, flags, cards().photoText);
        // Pair, gap and text are centred as one block. With a pair 70 high and 30 of text the
        // total is 110, so the block starts 55 above the centre and the text 80 below that start.
        const double total = one.height() + 10 + measured.height();
        double y = r.center().y() - total / 2;
        pair.draw(p, QPointF(r.center().x() - one.width() / 2, y));
        y += one.height() + 10;
        p.setFont(font);
        p.setPen(Palette::secondaryText());
        p.drawText(QRectF(textBox.left(), y, textBox.width(), measured.height()), flags, cards().photoText);
    }
};

class WhisperCard final : public HomeCard {
public:
    explicit WhisperCard(HomePage* page) : HomeCard(page, NotchTab::note) {
        setObjectName(QStringLiteral("whisperCard"));
    }

protected:
    void paintCard(QPainter& p, const QRectF& r) override {
        fillCard(p, r, Palette::card());
        const QRectF box = r.adjusted(16, 16, -16, -16);
        const HomeCards& c = cards();
        if (!c.whisperHeader) {
            const QFont font = notchFont(13);
            // With a null painter drawLines() only measures. The returned height centres the text,
            // and the line limit of 3 has to be the same in both calls.
            const double h = drawLines(nullptr, box, c.whisperText, font, {}, 3);
            drawLines(&p, QRectF(box.left(), box.center().y() - h / 2, box.width(), h), c.whisperText, font,
                      Palette::secondaryText(), 3);
            return;
        }
        const QFont headerFont = notchFont(11, QFont::Medium);
        QFont body = notchFont(18, QFont::DemiBold, FontDesign::rounded);
        body.setLetterSpacing(QFont::AbsoluteSpacing, -0.1);
        const double headerH = lineHeight(headerFont);
        // The body is measured before anything is drawn, because the header's position depends on
        // the height of the whole block. The arguments after the colour must match those of the
        // draw call at the end.
        const double bodyH = drawLines(nullptr, box, c.whisperText, body, {}, 2, 2);
        double y = box.center().y() - (headerH + 4 + bodyH) / 2;
        // The bubble's real width is asked for, so the header text starts 4 after it and loses the
        // same amount of room on the right.
        const double symbol = symbols::size(12).width();
        symbols::draw(p, QStringLiteral("bubble.left.fill"), QPointF(box.left() + symbol / 2, y + headerH / 2), 12,
                      Palette::pink());
        drawLine(p, QRectF(box.left() + symbol + 4, y, box.width() - symbol - 4, headerH), *c.whisperHeader,
                 {headerFont, Palette::secondaryText()});
        y += headerH + 4;
        drawLines(&p, QRectF(box.left(), y, box.width(), bodyH), c.whisperText, body, Qt::white, 2, 2);
    }
};

class CounterCard final : public HomeCard {
public:
    // The heart painter is given this card and the page's ticker. The page's context is already
    // usable here because the NotchPage base is built before the cards.
    explicit CounterCard(HomePage* page) : HomeCard(page, NotchTab::stats), beat_(new BeatingHeartPainter(this, page->context().ticker)) {
        setObjectName(QStringLiteral("counterCard"));
    }

protected:
    void paintCard(QPainter& p, const QRectF& r) override {
        fillCard(p, r, Palette::card());
        const HomeCards& c = cards();
        const QRectF box = r.adjusted(16, 0, -16, 0);
        QFont countFont = notchFont(26, QFont::Bold, FontDesign::rounded);
        const QFont titleFont = notchFont(11.5, QFont::Medium);
        const double countH = lineHeight(countFont), titleH = lineHeight(titleFont);
        // Number and title are centred as one block, 2 apart. With heights of 32 and 14 the block
        // is 48 high and starts 24 above the centre.
        double y = box.center().y() - (countH + 2 + titleH) / 2;
        drawLine(p, QRectF(box.left(), y, box.width(), countH), c.counter,
                 {countFont, c.counterHighlighted ? Palette::pink() : QColor(Qt::white), 0.6, -0.4, true});
        y += countH + 2;
        const double heart = symbols::size(9).width();
        const LineStyle title{titleFont, Palette::secondaryText(), 0.8};
        // The title's box leaves room for the heart and a gap of 4, so a long translation cannot
        // push the heart out of the card. The width returned is that of the text drawn, which puts
        // the heart right after the last letter and not at the box's edge.
        const double w = drawLine(p, QRectF(box.left(), y, box.width() - heart - 4, titleH), c.counterTitle, title);
        beat_->paint(p, QPointF(box.left() + w + 4 + heart / 2, y + titleH / 2), 9);
    }

private:
    BeatingHeartPainter* beat_;
};

class MoodCard final : public HomeCard {
public:
    explicit MoodCard(HomePage* page) : HomeCard(page, NotchTab::mood) {
        setObjectName(QStringLiteral("moodCard"));
    }

    // The shown mood changed: its badge item springs in from nothing.
    void moodChanged() {
        // The jump to 0 must come before the new target: a spring already resting at 1 would
        // otherwise have no way to go and the badge would not move.
        const double now = ticker().now();
        appear_.jump(0);
        appear_.setTarget(1, now, spring);
        // The callback repaints, then reports whether the spring is still moving, so the frames
        // end when it settles.
        ticker().run(this, [this](double t) {
            update();
            return appear_.isAnimating(t);
        });
    }

    static constexpr Spring spring{0.35, 0.6, 0};

protected:
    void paintCard(QPainter& p, const QRectF& r) override {
        fillCard(p, r, Palette::card());
        const HomeCards& c = cards();
        const QRectF box = r.adjusted(8, 0, -8, 0);
        QFont titleFont = notchFont(9.5, QFont::Bold);
        const QFont statusFont = notchFont(12.5, QFont::DemiBold, FontDesign::rounded);
        const double titleH = lineHeight(titleFont), statusH = lineHeight(statusFont), badge = 40;
        // Title, badge and status are centred as one column with gaps of 6. With a title of 12 and
        // a status of 16 the column is 12 + 6 + 40 + 6 + 16 = 80 high and starts 40 above the
        // centre.
        double y = box.center().y() - (titleH + 6 + badge + 6 + statusH) / 2;
        drawLine(p, QRectF(box.left(), y, box.width(), titleH), c.moodTitle,
                 {titleFont, Palette::tertiaryText(), 0.8, 0.6}, Qt::AlignHCenter);
        y += titleH + 6;
        const QRectF circle(box.center().x() - badge / 2, y, badge, badge);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::cardRaised());
        p.drawEllipse(circle);
        const QPointF centre = circle.center();
        switch (c.badge) {
        case HomeCards::Badge::moon:
            symbols::draw(p, QStringLiteral("moon.fill"), centre, 17, Palette::blush());
            break;
        case HomeCards::Badge::emoji: {
            // The spring's value drives both opacity and size. Opacity is capped at 1 while the
            // size is not, so an overshoot shows as a slightly larger emoji.
            const double a = std::max(0.0, appear_.value(ticker().now()));
            // Saving the painter keeps the opacity and the scaling away from the status line drawn
            // afterwards.
            p.save();
            p.setOpacity(std::min(1.0, a));
            // Moving the origin to the badge's centre first makes the emoji grow from its middle;
            // the box is then given around zero, from -20 to 20.
            p.translate(centre);
            // The tiny lower limit keeps the scale from being exactly zero, which would give a
            // transform that cannot be inverted.
            p.scale(std::max(a, 1e-5), std::max(a, 1e-5));
            drawLine(p, QRectF(-badge / 2, -badge / 2, badge, badge), c.moodEmoji, {notchFont(24)},
                     Qt::AlignHCenter);
            p.restore();
            break;
        }
        case HomeCards::Badge::heart:
            symbols::draw(p, QStringLiteral("heart"), centre, 17, Palette::tertiaryText(), QFont::Medium);
            break;
        }
        y += badge + 6;
        drawLine(p, QRectF(box.left(), y, box.width(), statusH), c.moodStatus,
                 {statusFont, c.moodStatusBright ? QColor(Qt::white) : Palette::secondaryText(), 0.7},
                 Qt::AlignHCenter);
    }

private:
    // Starts at rest at full size, so a mood that is already set when the page opens appears
    // without the spring.
    SpringValue appear_{1};
};

} // namespace

// The cards are created before cards_ has its real content; until the body fills it, it holds the
// defaults. That is enough because nothing paints during construction.
HomePage::HomePage(PageContext context, QWidget* parent)
    : NotchPage(std::move(context), parent),
      timeline_(new PageTimeline(this)),
      photo_(new PhotoCard(this)),
      whisper_(new WhisperCard(this)),
      counter_(new CounterCard(this)),
      mood_(new MoodCard(this)) {
    setObjectName(QStringLiteral("homePage"));
    // The card row: the photo square, then the whisper over the counter and the mood.
    const int column = static_cast<int>(side + spacing);
    // The right-hand column begins after the 240 square and the gap of 10, at x = 250, and takes
    // the rest of the page's width.
    const int columnWidth = pageWidth - column;
    // The whisper gets 56% of the height left after the gap: (240 - 10) * 0.56 = 128.8, rounded to
    // 129. The lower row then begins at 139 and runs to the bottom of the page.
    const int whisperHeight = static_cast<int>(std::round((side - spacing) * 0.56));
    const int bottom = whisperHeight + static_cast<int>(spacing);
    const int moodWidth = 116;
    photo_->setGeometry(0, 0, static_cast<int>(side), static_cast<int>(side));
    whisper_->setGeometry(column, 0, columnWidth, whisperHeight);
    // The mood card has a fixed width at the right edge; the counter takes what that width and the
    // gap leave.
    counter_->setGeometry(column, bottom, columnWidth - moodWidth - static_cast<int>(spacing), pageHeight - bottom);
    mood_->setGeometry(pageWidth - moodWidth, bottom, moodWidth, pageHeight - bottom);

    // The texts must be computed before the hints are made and before describe(), since both read
    // them from cards_.
    cards_ = HomeCards::make(HomeInputs::from(state()), timeline_->now());
    Clock& c = clock();
    new NotchHint(photo_, cards_.photoHint, false, true, c);
    new NotchHint(whisper_, cards_.whisperHint, true, false, c);
    new NotchHint(counter_, cards_.counterHint, false, false, c);
    new NotchHint(mood_, cards_.moodHint, false, false, c);
    describe();

    connect(timeline_, &PageTimeline::ticked, this, &HomePage::refresh);
    AppState* s = &state();
    connect(s, &AppState::partnerOutboxChanged, this, &HomePage::refresh);
    connect(s, &AppState::partnerPhotoChanged, this, [this] {
        refresh();
        photo_->update(); // the same texts over another picture
    });
    connect(s, &AppState::togetherSinceChanged, this, &HomePage::refresh);
}

HomePage::~HomePage() = default;

// Runs on timeline ticks as well as on state changes, so it has to be cheap when little has
// changed and must not restart an animation without cause.
void HomePage::refresh() {
    HomeCards next = HomeCards::make(HomeInputs::from(state()), timeline_->now());
    // `was` refers to cards_ itself and not to a copy, so every comparison has to be finished
    // before the new value is moved in below.
    const HomeCards& was = cards_;
    // A new badge or emoji counts as a new mood; a new status text alone only repaints. Coming
    // back from away with the same emoji counts too, because the badge goes from moon to emoji.
    const bool moodChanged = next.badge != was.badge || next.moodEmoji != was.moodEmoji;
    // Each second the counter moves; the other cards repaint only when what they show changed.
    const bool photo = next.hasPhoto != was.hasPhoto || next.photoText != was.photoText;
    const bool whisper = next.whisperHeader != was.whisperHeader || next.whisperText != was.whisperText;
    const bool counter = next.counter != was.counter || next.counterHighlighted != was.counterHighlighted ||
                         next.counterTitle != was.counterTitle;
    const bool mood = moodChanged || next.moodTitle != was.moodTitle || next.moodStatus != was.moodStatus ||
                      next.moodStatusBright != was.moodStatusBright;
    cards_ = std::move(next);
    // Only an emoji springs in; the moon and the heart just appear. The cast holds because the
    // constructor puts a MoodCard in mood_ and nothing reassigns it.
    if (moodChanged && cards_.badge == HomeCards::Badge::emoji)
        static_cast<MoodCard*>(mood_)->moodChanged();
    // The first pair spells out the type, and the braced ones after it are converted to it.
    for (auto [card, changed] : {std::pair{photo_, photo}, {whisper_, whisper}, {counter_, counter}, {mood_, mood}})
        if (changed)
            card->update();
    describe();
}

// Must run after cards_ has been replaced, since it reads only the stored value apart from the
// partner's name.
void HomePage::describe() {
    // A reader hears a card's page, then what the card shows.
    const HomeCards& c = cards_;
    const QString name = partnerName(state());
    const QString photo = c.hasPhoto
                              //: The Home page's photo card as a screen reader reads it: whose photo, its caption.
                              ? QCoreApplication::translate("HomePage", "%1's photo, %2").arg(name, c.photoText)
                              : c.photoText;
    // With a whisper this reads like "ben · 5m ago: hello"; without one it is just the empty text.
    const QString whisper = c.whisperHeader ? *c.whisperHeader + QStringLiteral(": ") + c.whisperText : c.whisperText;
    const QString counter = c.counter + u' ' + c.counterTitle;
    QString mood = c.moodStatus;
    // Moon and heart have no text of their own, so the status line stands alone for them.
    if (c.badge == HomeCards::Badge::emoji)
        mood = c.moodEmoji + u' ' + mood;
    // Setting a description notifies assistive technology, so a card whose text is the same is
    // left alone.
    for (auto [card, text] : {std::pair{photo_, photo}, {whisper_, whisper}, {counter_, counter}, {mood_, mood}})
        if (card->accessibleDescription() != text)
            card->setAccessibleDescription(text);
}

} // namespace vm
