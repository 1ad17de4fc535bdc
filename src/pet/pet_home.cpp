/*
 * Lays out the pet's playground beside a card and keeps both in step with a pet handed in from
 * outside. setPet() stores the new pet, plays a care action that has just arrived and ends in
 * refresh(), which rewrites texts, meters, swatches and chips from the stored pet and the page's
 * clock. Taps go to the app state, so the card's marks change only when a pet comes back through
 * setPet(). The card has two faces, swapped by setCustomizing(): pictures of the old face fade out
 * over the new one while the ticker drives flipFrame(), and endFlip() clears away whatever a flip
 * left behind.
 */
#include "pet/pet_home.h"

#include "model/calendar.h"
#include "model/constants.h"
#include "kit/fonts.h"
#include "notch/page.h"
#include "kit/tickers.h"
#include "kit/transitions.h"
#include "pet/pet_card.h"
#include "pet/pet_controls.h"
#include "pet/pet_texts.h"
#include "pet/plain_line.h"
#include "pet/playground_view.h"
#include "platform/clock.h"
#include "state/app_state.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <functional>

namespace vm {
namespace {

// The care buttons are made in this order, and setPet() pairs button i with entry i. careButton()
// indexes them by the enum's number, so this order has to match the enum's.
constexpr PetCare cares[] = {PetCare::feed, PetCare::pet, PetCare::play, PetCare::trick};
constexpr PetCoat coats[] = {PetCoat::peach, PetCoat::cream, PetCoat::grey, PetCoat::choco};
constexpr PetAccessory accessories[] = {PetAccessory::none, PetAccessory::bow, PetAccessory::flower,
                                        PetAccessory::scarf, PetAccessory::cap};

// A picture of a part of the card that went, fading out where it was.
class Ghost : public QWidget {
public:
    // Takes the picture at once, so `gone` may be hidden right afterwards. The ghost shares its
    // parent, which is what makes the copied geometry land on the same spot.
    Ghost(QWidget* gone, std::function<double()> opacity)
        : QWidget(gone->parentWidget()), opacity_(std::move(opacity)) {
        // Only what the part draws, over nothing: the card shows through around it.
        const double dpr = gone->devicePixelRatioF();
        // Sized in device pixels to stay sharp: a part of 100 × 40 points at a ratio of 1.5 gets
        // 150 × 60 pixels. The ratio is set before rendering so that the part still paints in
        // points.
        picture_ = QPixmap((QSizeF(gone->size()) * dpr).toSize());
        picture_.setDevicePixelRatio(dpr);
        picture_.fill(Qt::transparent);
        gone->render(&picture_, QPoint(), QRegion(), QWidget::DrawChildren);
        // The ghost lies over the arriving widgets, which must get the clicks meanwhile.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(gone->geometry());
        // A child added to a parent already on screen stays hidden until shown.
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The opacity is asked for at each paint, so an update() is enough to move the fade on.
        p.setOpacity(std::clamp(opacity_(), 0.0, 1.0));
        p.drawPixmap(rect(), picture_);
    }

private:
    QPixmap picture_;
    // Set by the owner of the flip; it is called during painting and must stay valid as long as
    // the ghost lives.
    std::function<double()> opacity_;
};

// Skips pointers whose widget has been deleted since, as QPointer turns null then.
QList<QWidget*> alive(const QList<QPointer<QWidget>>& widgets) {
    QList<QWidget*> list;
    for (const auto& w : widgets)
        if (w)
            list.append(w);
    return list;
}

PlainLine* heading(const QString& text, QWidget* parent) {
    auto* line = new PlainLine(notchFont(11.5, QFont::DemiBold), Palette::secondaryText(), parent);
    line->setText(text);
    return line;
}

} // namespace

PetHome::PetHome(AppState& state, NotchPage* page, FrameTicker& ticker, const Pet& pet, QWidget* parent)
    : QWidget(parent),
      state_(state),
      page_(page),
      ticker_(ticker),
      pet_(pet) {
    setObjectName(QStringLiteral("petHome"));
    // The last action already in the pet counts as seen, so opening the page doesn't replay it at
    // the next setPet().
    if (!pet.care.isEmpty())
        lastCare_ = pet.care.back().action;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    playground_ = new PlaygroundView(page, ticker, this);
    playground_->setPet(pet);
    row->addWidget(playground_, 0, Qt::AlignVCenter);

    auto* card = new PetCard(this);
    row->addWidget(card, 1);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);

    // Header: name and caption, the dress-up button at the right.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    name_ = new PlainLine(notchFont(18, QFont::Bold, FontDesign::rounded), Qt::white, card);
    name_->setObjectName(QStringLiteral("petName"));
    caption_ = new PlainLine(notchFont(11.5, QFont::Medium), Palette::secondaryText(), card);
    caption_->setObjectName(QStringLiteral("stageCaption"));
    titles->addWidget(name_);
    titles->addWidget(caption_);
    header->addLayout(titles, 1);
    dressUp_ = new DressUpButton(ticker, card);
    header->addWidget(dressUp_, 0, Qt::AlignTop);
    column->addLayout(header);
    connect(dressUp_, &QAbstractButton::clicked, this, [this] { setCustomizing(!customizing_); });

    // Status: feeling, meters, last care.
    status_ = new QWidget(card);
    status_->setObjectName(QStringLiteral("status"));
    auto* status = new QVBoxLayout(status_);
    status->setContentsMargins(0, 8, 0, 0);
    status->setSpacing(7);
    feeling_ = new PlainLine(notchFont(13, QFont::DemiBold, FontDesign::rounded), Qt::white, status_);
    feeling_->setObjectName(QStringLiteral("feeling"));
    food_ = new PetMeter(tr("Food"), QStringLiteral("fork.knife"), ticker, status_);
    food_->setObjectName(QStringLiteral("food"));
    love_ = new PetMeter(tr("Love"), QStringLiteral("heart.fill"), ticker, status_);
    love_->setObjectName(QStringLiteral("love"));
    lastCareLine_ = new PlainLine(notchFont(11), Palette::tertiaryText(), status_);
    lastCareLine_->setObjectName(QStringLiteral("lastCare"));
    for (QWidget* w : std::initializer_list<QWidget*>{feeling_, food_, love_, lastCareLine_})
        status->addWidget(w);
    column->addWidget(status_);

    // Dress-up picker.
    picker_ = new QWidget(card);
    picker_->setObjectName(QStringLiteral("lookPicker"));
    auto* picker = new QVBoxLayout(picker_);
    picker->setContentsMargins(0, 10, 0, 0);
    picker->setSpacing(10);
    picker->addWidget(heading(tr("Coat"), picker_));
    auto* coatRow = new QHBoxLayout;
    coatRow->setSpacing(8);
    for (PetCoat coat : coats) {
        auto* swatch = new CoatSwatch(coat, picker_);
        // A click leaves the swatch's mark alone; refresh() sets it from the pet's look.
        connect(swatch, &QAbstractButton::clicked, this,
                [this, coat] { state_.setPetLook(coat, std::nullopt); });
        swatches_.append(swatch);
        coatRow->addWidget(swatch);
    }
    coatRow->addStretch();
    picker->addLayout(coatRow);
    picker->addWidget(heading(tr("Wear"), picker_));
    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (PetAccessory accessory : accessories) {
        auto* chip = new AccessoryChip(accessory, picker_);
        connect(chip, &QAbstractButton::clicked, this,
                [this, accessory] { state_.setPetLook(std::nullopt, accessory); });
        chips_.append(chip);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();
    picker->addLayout(chipRow);
    // Matches customizing_ starting as false; setCustomizing() does nothing when the mode is
    // unchanged, so the first face has to be set up here.
    picker_->hide();
    column->addWidget(picker_);

    column->addSpacing(6);
    // Takes up the spare height, which keeps the care row at the card's bottom edge.
    column->addStretch(1);

    // Care row.
    careRow_ = new QWidget(card);
    careRow_->setObjectName(QStringLiteral("careRow"));
    auto* careLayout = new QHBoxLayout(careRow_);
    careLayout->setContentsMargins(0, 0, 0, 0);
    careLayout->setSpacing(6);
    for (PetCare care : cares) {
        auto* button = new CareButton(careEmoji(care, pet.adoption.kind), careLabel(care), ticker, careRow_);
        connect(button, &QAbstractButton::clicked, this, [this, care] { tap(care); });
        careButtons_.append(button);
        careLayout->addWidget(button);
    }
    column->addWidget(careRow_);

    // Texts with running times ("just now", "5m ago") follow the page's timeline.
    timeline_ = new PageTimeline(page);
    connect(timeline_, &PageTimeline::ticked, this, [this] { refresh(); });
    // Comes last because it writes to nearly every child made above.
    refresh();
}

CareButton* PetHome::careButton(PetCare care) const {
    // A value outside the list gives a null pointer, as QList::value() returns a default instead
    // of asserting.
    return careButtons_.value(static_cast<int>(care));
}

// Compares the newest care action with the remembered one to tell news from a mere update, so the
// same pet may be handed in repeatedly without replaying anything.
void PetHome::setPet(const Pet& pet) {
    pet_ = pet;
    playground_->setPet(pet);
    for (int i = 0; i < careButtons_.size(); ++i)
        careButtons_[i]->setEmoji(careEmoji(cares[i], pet.adoption.kind));

    // The newest care action, mine or the partner's: when it changes to a fresh one, play it.
    std::optional<PetAction> newest;
    if (!pet.care.isEmpty())
        newest = pet.care.back().action;
    if (newest != lastCare_) {
        const std::optional<PetAction> previous = lastCare_;
        // Remembered even when it isn't played, so an old action that arrives late is not
        // considered again.
        lastCare_ = newest;
        // The limit is strict: with the clock at 100 s, an action from 71 s is played and one from
        // 70 s is not. An action that follows no earlier one is only remembered.
        if (newest && previous && newest->at > page_->clock().now().adding(-replayWithin))
            react(newest->care);
    }
    refresh();
}

void PetHome::react(PetCare care) {
    // The count goes up before it is handed over, so the playground gets a new number for each
    // trick, even when two follow each other.
    if (care == PetCare::trick)
        ++tricks_;
    reaction_ = PetReaction{care, page_->clock().now()};
    playground_->setReaction(*reaction_, tricks_);
}

// The reaction starts right after the state is told, without waiting for a result.
void PetHome::tap(PetCare care) {
    state_.care(care);
    react(care);
}

void PetHome::setCustomizing(bool on) {
    if (on == customizing_)
        return;
    customizing_ = on;
    dressUp_->setCustomizing(on);
    // Turning back in the middle of a flip finishes the running one first: its ghosts go and its
    // opacity effects are removed, so the new pictures are taken of fully opaque widgets.
    endFlip();
    const QList<QWidget*> going = on ? QList<QWidget*>{status_, careRow_} : QList<QWidget*>{picker_};
    const QList<QWidget*> coming = on ? QList<QWidget*>{picker_} : QList<QWidget*>{status_, careRow_};
    // Off screen nothing fades: the widgets are swapped at once and the ticker is not started.
    const bool animated = isVisible();
    if (animated) {
        flippedAt_ = ticker_.now();
        for (QWidget* w : going)
            if (w->isVisible())
                ghosts_.append(new Ghost(w, [this] { return 1 - flipProgress(); }));
    }
    for (QWidget* w : going)
        w->hide();
    for (QWidget* w : coming) {
        w->show();
        if (!animated)
            continue;
        // The widget owns its effect. It starts at 0 so that the part isn't seen at full strength
        // before the first frame.
        auto* fade = new QGraphicsOpacityEffect(w);
        fade->setOpacity(0);
        w->setGraphicsEffect(fade);
        arriving_.append(w);
    }
    if (animated)
        ticker_.run(this, [this](double now) { return flipFrame(now); });
}

double PetHome::flipProgress() const {
    // The clamp keeps the value a valid opacity wherever the spring goes. flippedAt_ starts far in
    // the past, so a card that was never flipped reads as finished.
    return std::clamp(springProgress(DressUpButton::flipSpring, ticker_.now() - flippedAt_), 0.0, 1.0);
}

bool PetHome::flipFrame(double now) {
    // The end is judged by the spring having settled, not by the progress reaching 1.
    if (SpringMotion{0, 0, 1, DressUpButton::flipSpring}.isSettled(now - flippedAt_)) {
        endFlip();
        return false;
    }
    const double p = flipProgress();
    for (const auto& w : std::as_const(arriving_))
        if (w)
            if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()))
                fade->setOpacity(p);
    for (const auto& g : std::as_const(ghosts_))
        if (g)
            g->update();
    return true;
}

// Brings the card to rest at any moment; with no flip running both lists are empty and only the
// ticker call remains.
void PetHome::endFlip() {
    ticker_.stop(this);
    for (const auto& g : std::as_const(ghosts_))
        delete g.data();
    ghosts_.clear();
    for (const auto& w : std::as_const(arriving_))
        if (w)
            w->setGraphicsEffect(nullptr);
    arriving_.clear();
}

QList<QWidget*> PetHome::fadingOut() const { return alive(ghosts_); }
QList<QWidget*> PetHome::fadingIn() const { return alive(arriving_); }

void PetHome::refresh() {
    // One reading of the clock serves the whole pass, so feeling, meters and texts agree with each
    // other.
    const Date now = page_->clock().now();
    const PetFeeling feeling = pet_.feeling(now);
    name_->setText(pet_.adoption.name);
    caption_->setText(petStageCaption(pet_.adoption.kind, daysBetween(pet_.adoption.adoptedAt, now)));
    feeling_->setText(petFeelingText(pet_.adoption.name, feeling));
    //: The pet's playground picture as a screen reader names it: the pet's name, how it feels.
    playground_->setMeaning(tr("%1 in the playground: %2").arg(pet_.adoption.name, feeling_->text()));
    food_->setValue(pet_.foodLevel(now));
    love_->setValue(pet_.loveLevel(now));
    lastCareLine_->setText(petLastCareText(pet_, state_.pairing().partnerName, now));
    lastCareLine_->setVisible(!pet_.care.isEmpty());
    // A sleeping pet is left in peace: the care row is dimmed and takes no clicks.
    careRow_->setEnabled(feeling != PetFeeling::sleeping);
    for (CoatSwatch* swatch : swatches_)
        swatch->present(pet_.adoption.kind, swatch->coat() == pet_.look.coat);
    for (AccessoryChip* chip : chips_)
        chip->setChosen(chip->accessory() == pet_.look.accessory);
}

QString PetHome::nameText() const {
    return name_->text();
}
QString PetHome::captionText() const {
    return caption_->text();
}
QString PetHome::feelingText() const {
    return feeling_->text();
}
QString PetHome::lastCareText() const {
    // isHidden() asks about the line itself, not its parents, so the text can still be read while
    // the picker covers the status.
    return lastCareLine_->isHidden() ? QString() : lastCareLine_->text();
}

} // namespace vm
