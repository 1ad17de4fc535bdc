#pragma once

// The Pet page: the pet's home once either partner has adopted, the adoption card before. The
// pet is derived from both outboxes on every change of either, never stored.

#include "notch/page.h"

#include <QPointer>

namespace vm {

class AdoptionCard;
class FrameTicker;
class PetHome;

class PetTab : public NotchPage {
    Q_OBJECT
public:
    // `ticker` paces the animated scenes; none: the display's shared ticker.
    PetTab(PageContext context, QWidget* parent = nullptr, FrameTicker* ticker = nullptr);

    // The adoption card before a pet exists, the pet's home after; none otherwise.
    AdoptionCard* adoption() const;
    PetHome* home() const;

private:
    void follow();

    FrameTicker& ticker_;
    QPointer<AdoptionCard> adoption_;
    QPointer<PetHome> home_;
};

} // namespace vm
