/*
 * Creates the Pet page, passing the context's ticker along as its own.
 */
#include "pet/pet_page_factory.h"

#include "pet/pet_tab.h"

namespace vm {

NotchPage* makePetPage(const PageContext& context, QWidget* parent) {
    return new PetTab(context, parent, context.ticker);
}

} // namespace vm
