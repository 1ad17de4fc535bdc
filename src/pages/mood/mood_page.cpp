/*
 * Shows the grid of moods as real buttons and paints the header above it by hand. A click goes to
 * the state, the state's change signal leads to refresh(), and that hands each button its new
 * cell, which starts the fade between plain and chosen. The button never checks itself, so what it
 * shows follows the state. The header is painted in paintEvent() and described separately to
 * assistive technology through the painted-button methods, so a change to its layout or texts
 * concerns both.
 */
#include "pages/mood/mood_page.h"

#include "model/constants.h"
#include "kit/animation.h"
#include "kit/control_colors.h"
#include "kit/focus_ring.h"
#include "kit/fonts.h"
#include "kit/shapes.h"
#include "kit/tickers.h"
#include "pages/shared/format.h"
#include "pages/shared/text.h"
#include "pages/mood/mood_model.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace vm {

namespace {

constexpr Spring moodSpring{0.2, 0.85, 0};

// One mood: its emoji over its word, on a raised rounded cell that lights up when chosen.
class MoodCellButton final : public QAbstractButton {
public:
    // The fade starts at its end value, 1 for the chosen cell and 0 for the others, so opening the
    // page animates nothing.
    MoodCellButton(const MoodCell& cell, QWidget* parent)
        : QAbstractButton(parent), cell_(cell), ticker_(FrameTicker::shared()), chosen_(cell.chosen ? 1 : 0) {
        setObjectName(cell.emoji);
        exposeClickedCheck(this);
        setAccessibleName(cell.emoji + u' ' + cell.word);
        setCursor(Qt::PointingHandCursor);
        makeKeyboardButton(this, 14);
        // Checked is the chosen mood, as a reader hears it; the state decides, never the click.
        setCheckable(true);
        setChecked(cell.chosen);
    }

    bool isChosen() const { return cell_.chosen; }
    // Called for every cell whenever my outbox changes, so most calls bring nothing new and must
    // not start frames.
    void setCell(const MoodCell& cell) {
        // Compared before cell_ is overwritten; afterwards there would be no difference to find.
        const bool changed = cell.chosen != cell_.chosen || cell.word != cell_.word;
        cell_ = cell;
        if (accessibleName() != cell.emoji + u' ' + cell.word)
            setAccessibleName(cell.emoji + u' ' + cell.word);
        // This is the one way the check mark moves after construction, as nextCheckState() is
        // empty.
        setChecked(cell.chosen);
        if (!changed)
            return;
        // There is no jump first, so a cell clicked twice in quick succession is not reset to
        // either end. A changed word also takes this path, for the sake of the repaint.
        chosen_.setTarget(cell.chosen ? 1 : 0, ticker_.now(), moodSpring);
        ticker_.run(this, [this](double now) {
            update();
            return chosen_.isAnimating(now);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        // A spring can pass its target, and the colour mixes and the outline's opacity below need
        // a value from 0 to 1.
        const double t = std::clamp(chosen_.value(ticker_.now()), 0.0, 1.0);
        p.setPen(Qt::NoPen);
        p.setBrush(mix(Palette::cardRaised(), Palette::control(), t));
        p.drawPath(continuousRoundedRect(r, 14));
        // The outline fades in with the choice, up to 60% pink: halfway through it stands at 30%.
        // An unchosen cell at rest skips it.
        if (t > 0) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withOpacity(Palette::pink(), 0.6 * t), 1));
            p.drawPath(continuousRoundedRectInset(r, 14, 0.5));
        }
        const QFont emojiFont = notchFont(22);
        const QFont wordFont = notchFont(10.5, QFont::Medium);
        const double emojiH = lineHeight(emojiFont), wordH = lineHeight(wordFont);
        // Emoji and word are centred as one block with a gap of 3: heights of 26 and 13 make 42,
        // so it starts 21 above the centre.
        double y = r.center().y() - (emojiH + 3 + wordH) / 2;
        drawLine(p, QRectF(r.left(), y, r.width(), emojiH), cell_.emoji, {emojiFont}, Qt::AlignHCenter);
        y += emojiH + 3;
        drawLine(p, QRectF(r.left() + 4, y, r.width() - 8, wordH), cell_.word,
                 {wordFont, mix(Palette::secondaryText(), Qt::white, t), 0.8}, Qt::AlignHCenter);
    }

    // The whole rectangle takes the click, including the corners outside the rounded shape.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // A click asks the state; only the state's answer checks the cell.
    void nextCheckState() override {}

private:
    MoodCell cell_;
    FrameTicker& ticker_;
    SpringValue chosen_;
};

} // namespace

MoodPage::MoodPage(PageContext context, QWidget* parent) : NotchPage(std::move(context), parent) {
    setObjectName(QStringLiteral("moodPage"));
    const QList<MoodCell> cells = mood::cells(state().myOutbox().mood);
    const double inner = pageWidth - 2 * padding;
    // Seven columns have six gaps between them, so 48 is taken off before dividing. An inner width
    // of 608 would give cells of 80.
    const double width = (inner - (columns - 1) * spacing) / columns;
    // Rounds up, so a partly filled last row counts: 21 cells give 27 / 7 = 3 rows, 22 would give
    // 4. Three rows take 3 * 52 + 2 * 8 = 172, which puts the grid's top 186 above the page's
    // bottom edge.
    const int rows = static_cast<int>((cells.size() + columns - 1) / columns);
    // The grid sits at the bottom of the card; the header takes the room above it.
    const double top = pageHeight - padding - rows * cellHeight - (rows - 1) * spacing;
    for (int i = 0; i < cells.size(); ++i) {
        auto* button = new MoodCellButton(cells[i], this);
        // Cells fill row by row: index 9 lands in row 1, column 2.
        const int row = i / columns, col = i % columns;
        const double x = padding + col * (width + spacing);
        // Positions are computed in fractions and rounded only here, so rounding errors do not add
        // up across a row.
        button->setGeometry(QRectF(x, top + row * (cellHeight + spacing), width, cellHeight).toRect());
        // The emoji is copied for the handler because `cells` is local and gone once the
        // constructor returns.
        const QString emoji = cells[i].emoji;
        connect(button, &QAbstractButton::clicked, this, [this, emoji] { mood::click(state(), emoji); });
        cells_.append(button);
    }
    arrowKeysMoveAmong({cells_.begin(), cells_.end()}, columns);
    connect(&state(), &AppState::myOutboxChanged, this, &MoodPage::refresh);
    // The partner's mood appears only in the painted header, so the buttons are left alone; the
    // page repaints and reports that element as changed.
    connect(&state(), &AppState::partnerOutboxChanged, this, [this] {
        update();
        paintedButtonChanged(this, partner);
    });
    exposePaintedButtons(this);
}

int MoodPage::paintedButtonCount() const { return elementCount; }

QString MoodPage::paintedButtonName(int index) const {
    const QString name = state().pairing().partnerName;
    switch (index) {
    case title: return mood::title();
    case hint: return mood::hint(name);
    // Covers the partner element. The text is built from the state at each call, so it is current
    // whenever it is asked for.
    default:
        //: The partner's mood on the Mood page as a screen reader reads it ("ben's mood: 🥺 missing you").
        return QCoreApplication::translate("MoodPage", "%1: %2").arg(mood::partnerTitle(name),
                                mood::partnerMood(state().partnerOutbox().mood).value_or(mood::notSetYet()));
    }
}

QRectF MoodPage::paintedButtonRect(int index) const {
    // The header band above the grid: the title and hint at the left, the partner's mood at the right.
    const QRectF box = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    // The band reaches from the padding to the first row of cells. With that row at y = 60 it is
    // 46 high, and title and hint get 23 each. Without cells the whole inner box counts as the
    // header.
    const double band = cells_.isEmpty() ? box.height() : cells_.first()->y() - box.top();
    switch (index) {
    // These areas are a fixed 60/40 split and not the measured text. The 40% matches the limit
    // paintEvent() sets for the partner's side.
    case title: return QRectF(box.left(), box.top(), box.width() * 0.6, band / 2);
    case hint: return QRectF(box.left(), box.top() + band / 2, box.width() * 0.6, band / 2);
    default: return QRectF(box.right() - box.width() * 0.4, box.top(), box.width() * 0.4, band);
    }
}

MoodPage::~MoodPage() = default;

// Buttons and cells are matched by position, and each click handler keeps the emoji it was made
// with, so the mood table must keep its order while the page lives.
void MoodPage::refresh() {
    const QList<MoodCell> cells = mood::cells(state().myOutbox().mood);
    for (int i = 0; i < cells.size() && i < cells_.size(); ++i)
        static_cast<MoodCellButton*>(cells_[i])->setCell(cells[i]);
}

void MoodPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillCard(p, QRectF(rect()), Palette::card());
    const QRectF box = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const QString name = state().pairing().partnerName;

    // The partner's mood, at the right.
    const QFont smallFont = notchFont(11.5, QFont::Medium);
    const QFont moodFont = notchFont(14, QFont::DemiBold, FontDesign::rounded);
    // Empty when the partner has set no mood; the line then says so in the small font and a dimmer
    // colour.
    const auto theirs = mood::partnerMood(state().partnerOutbox().mood);
    const double smallH = lineHeight(smallFont);
    const LineStyle titleStyle{smallFont, Palette::secondaryText()};
    const LineStyle moodStyle = theirs ? LineStyle{moodFont, Qt::white} : LineStyle{smallFont, Palette::tertiaryText()};
    const QString moodText = theirs.value_or(mood::notSetYet());
    const double maxRight = box.width() * 0.4;
    // The partner's block is as wide as the wider of its two lines, measured against a limit of
    // 40% of the box, so a long name cannot squeeze out the title.
    const double rightWidth = std::max(lineWidth(mood::partnerTitle(name), titleStyle, maxRight),
                                       lineWidth(moodText, moodStyle, maxRight));
    const QRectF right(box.right() - rightWidth, box.top(), rightWidth, box.height());
    drawLine(p, QRectF(right.left(), right.top(), right.width(), smallH), mood::partnerTitle(name), titleStyle,
             Qt::AlignRight);
    // The height follows the style chosen above, since the mood's font is larger than that of the
    // "not set" text.
    drawLine(p, QRectF(right.left(), right.top() + smallH + 2, right.width(), lineHeight(moodStyle.font)), moodText,
             moodStyle, Qt::AlignRight);

    // Title and hint, at the left.
    const QFont titleFont = notchFont(16, QFont::Bold, FontDesign::rounded);
    const double titleH = lineHeight(titleFont);
    // The left side gets what the partner's block leaves, less a gap of 8, so it has to be
    // measured second. In a box 600 wide with a block of 100, title and hint get 492.
    const double leftWidth = box.width() - rightWidth - 8;
    drawLine(p, QRectF(box.left(), box.top(), leftWidth, titleH), mood::title(), {titleFont, Qt::white});
    drawLine(p, QRectF(box.left(), box.top() + titleH + 2, leftWidth, smallH), mood::hint(name),
             {notchFont(11.5), Palette::secondaryText()});
}

} // namespace vm
