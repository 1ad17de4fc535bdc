#pragma once

// The adoption card: two pet previews to choose from on a little hill, and a form with the kind
// picker, an optional name and the "Adopt" button. Adopting records the adoption through the
// couple state; the Pet page then turns into the pet's home on the update that follows.

#include "model/pet_records.h"
#include "kit/animation.h"
#include "notch/page.h"

#include <QWidget>

#include <array>

class QLineEdit;

namespace vm {

class FrameTicker;
class ShownAnimation;
class SmallSegmented;

// The 240 × 240 stage with a cat and a dog preview; the chosen one stands raised and happy.
class AdoptionStage : public QWidget {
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

signals:
    void picked(vm::PetKind kind);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    Clock& clock_;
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
