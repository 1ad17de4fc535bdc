/*
 * Shows either the adoption card or the pet's home, depending on whether the state yields a pet.
 * Both outbox signals lead to follow(), which updates the existing home in place or swaps the card
 * for a new one.
 */
#include "pet/pet_tab.h"

#include "kit/tickers.h"
#include "pet/adoption.h"
#include "pet/pet_home.h"
#include "state/app_state.h"

#include <QBoxLayout>

namespace vm {

PetTab::PetTab(PageContext context, QWidget* parent, FrameTicker* ticker)
    : NotchPage(std::move(context), parent),
      ticker_(ticker ? *ticker : FrameTicker::shared()) {
    setObjectName(QStringLiteral("petPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&state(), &AppState::myOutboxChanged, this, &PetTab::follow);
    connect(&state(), &AppState::partnerOutboxChanged, this, &PetTab::follow);
    // Needs the layout made above, since it adds the first widget to it.
    follow();
}

AdoptionCard* PetTab::adoption() const {
    return adoption_.data();
}

PetHome* PetTab::home() const {
    return home_.data();
}

void PetTab::follow() {
    const std::optional<Pet> pet = state().pet();
    if (pet && home_) {
        home_->setPet(*pet);
        return;
    }
    // The first pet replaces the card. It is hidden at once to free its place in the layout, while
    // adoption() still returns it until the event loop deletes it.
    if (pet) {
        // The card may be the one that just adopted, still inside its click: let it go later.
        if (adoption_) {
            adoption_->unfocus();
            adoption_->hide();
            adoption_->deleteLater();
        }
        home_ = new PetHome(state(), this, ticker_, *pet, this);
        layout()->addWidget(home_);
        home_->show();
        return;
    }
    // Further changes without a pet keep the same card, and with it its state.
    if (!adoption_) {
        adoption_ = new AdoptionCard(state(), this, context().editing, ticker_, this);
        layout()->addWidget(adoption_);
        adoption_->show();
    }
}

} // namespace vm
