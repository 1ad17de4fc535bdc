#pragma once

// The pet's home: the playground on the left, and a card with the pet's name and age, how it
// feels, the Food and Love meters, who last cared for it, and the four care buttons; or, in
// dress-up mode, the coat swatches and accessory chips.
//
// Holds no records: the Pet page hands in the pet derived from both outboxes on every update,
// and every tap goes to the couple state. Keeps only the last reaction, the trick count and the
// dress-up switch.

#include "pet/playground.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vm {

class AppState;
class AccessoryChip;
class CareButton;
class CoatSwatch;
class DressUpButton;
class FrameTicker;
class NotchPage;
class PageTimeline;
class PetMeter;
class PlainLine;
class PlaygroundView;

class PetHome : public QWidget {
    Q_OBJECT
public:
    // A partner's care action younger than this when it arrives is played here too.
    static constexpr double replayWithin = 30;

    PetHome(AppState& state, NotchPage* page, FrameTicker& ticker, const Pet& pet, QWidget* parent = nullptr);

    // The pet as derived for this update; replays a fresh newest care action.
    void setPet(const Pet& pet);
    const Pet& pet() const { return pet_; }
    // Starts the playground's answer to a care action.
    void react(PetCare care);

    const std::optional<PetReaction>& reaction() const { return reaction_; }
    int tricks() const { return tricks_; }
    bool isCustomizing() const { return customizing_; }
    // Flips the card between the status and care row and the dress-up picker inside the dress-up
    // spring: what goes fades out where it was while what comes fades in (at once off screen).
    void setCustomizing(bool on);
    // The flip's progress now (1 at rest); what is fading out and what is fading in (for tests).
    double flipProgress() const;
    QList<QWidget*> fadingOut() const;
    QList<QWidget*> fadingIn() const;

    PlaygroundView* playground() const { return playground_; }
    CareButton* careButton(PetCare care) const;
    const QList<CoatSwatch*>& swatches() const { return swatches_; }
    const QList<AccessoryChip*>& chips() const { return chips_; }
    PetMeter* foodMeter() const { return food_; }
    PetMeter* loveMeter() const { return love_; }
    // The card's texts as shown.
    QString nameText() const;
    QString captionText() const;
    QString feelingText() const;
    QString lastCareText() const;

    // Recomputes the texts, meters and the care row from the pet and now.
    void refresh();

private:
    void tap(PetCare care);
    bool flipFrame(double now);
    void endFlip();

    AppState& state_;
    NotchPage* page_;
    FrameTicker& ticker_;
    double flippedAt_ = -1e9;
    QList<QPointer<QWidget>> ghosts_;   // pictures of what went, fading out where it was
    QList<QPointer<QWidget>> arriving_; // what came, fading in
    Pet pet_;
    std::optional<PetAction> lastCare_;
    std::optional<PetReaction> reaction_;
    int tricks_ = 0;
    bool customizing_ = false;

    PlaygroundView* playground_;
    PlainLine* name_;
    PlainLine* caption_;
    DressUpButton* dressUp_;
    QWidget* status_;
    PlainLine* feeling_;
    PetMeter* food_;
    PetMeter* love_;
    PlainLine* lastCareLine_;
    QWidget* picker_;
    QList<CoatSwatch*> swatches_;
    QList<AccessoryChip*> chips_;
    QWidget* careRow_;
    QList<CareButton*> careButtons_;
    PageTimeline* timeline_;
};

} // namespace vm
