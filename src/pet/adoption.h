#pragma once

// The adoption card: two pet previews to choose from on a little hill, and a form with the kind
// picker, an optional name and the "Adopt" button. Adopting records the adoption through the
// couple state; the Pet page then turns into the pet's home on the update that follows.

#include "model/pet_records.h"
#include "kit/animation.h"
#include "kit/layer_cache.h"
#include "kit/painted_buttons.h"
#include "notch/page.h"
#include "pet/pet_drawing.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <optional>

class QLineEdit;

namespace vm {

class FrameTicker;
class ShownAnimation;
class SmallSegmented;

// The 240 × 240 stage with a cat and a dog preview; the chosen one stands raised and happy. Each
// preview is a button to assistive technology, named by its kind. The sky and the hill are kept
// as a picture; a frame comes only when a preview looks different (moved by a device pixel,
// blinked, or springs to its place) and repaints only the previews.
class AdoptionStage : public QWidget, public PaintedButtons {
    Q_OBJECT
public:
    AdoptionStage(NotchPage* page, FrameTicker& ticker, QWidget* parent = nullptr);

    void setKind(PetKind kind);
    // The preview's place and look at the ticker's present: its lift (points up) and opacity.
    double lift(PetKind kind) const;
    double opacity(PetKind kind) const;
    QRectF previewRect(PetKind kind) const;
    const ShownAnimation& animation() const { return *animation_; }

    static constexpr double previewSize = 110;

    int paintedButtonCount() const override { return 2; }
    QRectF paintedButtonRect(int index) const override;
    QString paintedButtonName(int index) const override;
    void pressPaintedButton(int index) override;

    // The two previews as they look at the clock's present and at the ticker's.
    struct Look {
        std::array<PetDrawing, 2> pets;
        std::array<double, 2> lifts, opacities;
    };
    Look lookNow() const;
    // What of the stage the previews cover, wherever their springs take them.
    QRect previewArea() const;
    // Where a preview's tail can reach, lifted as in `look`.
    QRect tailArea(const Look& look, int index) const;
    // Where a preview's tail lay at time `from` and where it lies in `look`.
    QRect tailSwept(const Look& look, int index, double from) const;
    // The look on screen, but for the tails (each preview's body as last repainted).
    const std::optional<Look>& shownLook() const { return shown_; }

signals:
    void picked(vm::PetKind kind);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double frame(double now);

    Clock& clock_;
    QColor backdrop_; // opaque, or none: the stage is clear at its corners
    LayerCache background_;
    std::optional<Look> shown_;
    std::array<double, 2> tailShownAt_{}; // the time of each tail on screen, repainted on its own
    bool tailAlone_ = false;              // the repaint asked for is the tails' alone
    std::array<bool, 2> bodiesMoved_{};   // the previews whose bodies moved, springs at rest
    std::array<PetBodyLayer, 2> bodies_;  // each preview but for its tail, as on screen
    std::array<QImage, 2> faded_;         // a faded preview before its fade, as last drawn
    FrameTicker& ticker_;
    PetKind kind_ = PetKind::cat;
    std::array<SpringValue, 2> lift_;
    std::array<SpringValue, 2> opacity_;
    ShownAnimation* animation_;
};

class AdoptionCard : public QWidget {
    Q_OBJECT
public:
    AdoptionCard(AppState& state, NotchPage* page, EditingBinding editing, FrameTicker& ticker,
                 QWidget* parent = nullptr);
    ~AdoptionCard() override;

    PetKind kind() const { return kind_; }
    void setKind(PetKind kind);
    bool isFocused() const { return focused_; }
    // Gives up the name field's focus (and so the editing flag).
    void unfocus();
    void adopt();

    AdoptionStage* stage() const { return stage_; }
    SmallSegmented* kindPicker() const { return picker_; }
    QLineEdit* nameField() const { return field_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFocused(bool focused);

    AppState& state_;
    EditingBinding editing_;
    PetKind kind_ = PetKind::cat;
    bool focused_ = false;
    AdoptionStage* stage_;
    SmallSegmented* picker_;
    QLineEdit* field_;
};

} // namespace vm
