/*
 * Lays six tiles out in a grid and repaints those whose content changed. The page owns the list of
 * tiles; a view holds only its index and reads its tile from the page when it paints or is asked
 * for its name. The timeline and the app state's signals all lead to refresh(), which builds a new
 * list and compares it with the old one.
 */
#include "pages/together/together_page.h"

#include "model/constants.h"
#include "kit/fonts.h"
#include "kit/painted_buttons.h"
#include "kit/symbols.h"
#include "pages/shared/beating_heart_painter.h"
#include "pages/shared/text.h"
#include "state/app_state.h"

#include <QPainter>

#include <cmath>

namespace vm {

namespace {

// To assistive technology a tile is one text: its value, its title and its note.
class TileView final : public QWidget, public PaintedButtons {
public:
    TileView(const TogetherPage* page, int index, QWidget* parent)
        : QWidget(parent), page_(page), index_(index) {
        // Clicks pass through to the page, since a tile has nothing to press.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("tile%1").arg(index + 1));
        // The heart is decided once, here, so the page's list must be filled before its views are
        // made. This holds up because tiles() gives every position a fixed heart flag.
        if (page->tiles().at(index).heart)
            beat_ = new BeatingHeartPainter(this, page->context().ticker);
        exposePaintedButtons(this);
    }

    static QString spoken(const TogetherTile& t) {
        const QString line = t.value + u' ' + t.title;
        return t.note ? line + QStringLiteral(", ") + *t.note : line;
    }

    // The whole tile is exposed as a single static text, so its rectangle is the widget's and
    // pressing it does nothing.
    int paintedButtonCount() const override { return 1; }
    QRectF paintedButtonRect(int) const override { return QRectF(rect()); }
    QString paintedButtonName(int) const override { return spoken(page_->tiles().at(index_)); }
    QAccessible::Role paintedButtonRole(int) const override { return QAccessible::StaticText; }
    void pressPaintedButton(int) override {}

protected:
    void paintEvent(QPaintEvent*) override {
        const TogetherTile& t = page_->tiles().at(index_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        fillCard(p, r, Palette::card());
        const QRectF box = r.adjusted(16, 0, -16, 0);
        const QFont valueFont = notchFont(26, QFont::Bold, FontDesign::rounded);
        const QFont titleFont = notchFont(11.5, QFont::Medium);
        const QFont noteFont = notchFont(10.5, QFont::Medium);
        const double valueH = lineHeight(valueFont), titleH = lineHeight(titleFont);
        // The 2 is the gap above the note and is part of noteH, so a tile without a note is
        // centred without it.
        const double noteH = t.note ? 2 + lineHeight(noteFont) : 0;
        double y = box.center().y() - (valueH + 2 + titleH + noteH) / 2;
        drawLine(p, QRectF(box.left(), y, box.width(), valueH), t.value,
                 {valueFont, t.highlight ? Palette::pink() : QColor(Qt::white), 0.55, -0.4, true});
        y += valueH + 2;
        // Room for the heart and a gap of 4 is kept out of the title's width, so a long title
        // shrinks or is cut before it reaches the heart. With a symbol 10 wide, heart is 14 and
        // the centre lies 14 - 5 = 9 past the title's end: the gap plus half the symbol.
        const double heart = t.heart ? symbols::size(9).width() + 4 : 0;
        const double w = drawLine(p, QRectF(box.left(), y, box.width() - heart, titleH), t.title,
                                  {titleFont, Palette::secondaryText(), 0.75});
        if (beat_)
            beat_->paint(p, QPointF(box.left() + w + heart - symbols::size(9).width() / 2, y + titleH / 2), 9);
        y += titleH;
        if (t.note)
            drawLine(p, QRectF(box.left(), y + 2, box.width(), noteH - 2), *t.note,
                     {noteFont, Palette::tertiaryText()});
    }

private:
    const TogetherPage* page_;
    int index_;
    BeatingHeartPainter* beat_ = nullptr;
};

} // namespace

TogetherPage::TogetherPage(PageContext context, QWidget* parent)
    : NotchPage(std::move(context), parent), timeline_(new PageTimeline(this)) {
    setObjectName(QStringLiteral("togetherPage"));
    // Filled before the loop, because the constructor of each TileView already reads its tile.
    tiles_ = together::tiles(TogetherInputs::from(state()), timeline_->now());
    const double width = (pageWidth - (columns - 1) * spacing) / columns;
    for (int i = 0; i < tiles_.size(); ++i) {
        auto* view = new TileView(this, i, this);
        const int row = i / columns, col = i % columns;
        // Both edges are rounded from their exact positions, so rounding errors don't add up
        // across the row. With columns 100.4 wide, the first spans 0 to 100 and the second 110 to
        // 211.
        const int left = static_cast<int>(std::round(col * (width + spacing)));
        const int right = static_cast<int>(std::round(col * (width + spacing) + width));
        const int top = static_cast<int>(row * (tileHeight + spacing));
        view->setGeometry(left, top, right - left, static_cast<int>(tileHeight));
        views_.append(view);
    }
    connect(timeline_, &PageTimeline::ticked, this, &TogetherPage::refresh);
    AppState* s = &state();
    connect(s, &AppState::togetherSinceChanged, this, &TogetherPage::refresh);
    connect(s, &AppState::myOutboxChanged, this, &TogetherPage::refresh);
    connect(s, &AppState::partnerOutboxChanged, this, &TogetherPage::refresh);
}

TogetherPage::~TogetherPage() = default;

void TogetherPage::refresh() {
    QList<TogetherTile> next = together::tiles(TogetherInputs::from(state()), timeline_->now());
    QList<int> changed;
    // Comparing whole tiles limits repaints and accessibility notices to real changes; on most
    // ticks that is little more than the running seconds.
    for (int i = 0; i < next.size(); ++i) {
        if (next[i] != tiles_[i])
            changed << i;
    }
    // The new list goes in before the views are told, since they read their tile back through the
    // page.
    tiles_ = std::move(next);
    for (int i : changed) {
        views_[i]->update();
        paintedButtonChanged(views_[i], 0);
    }
}

} // namespace vm
