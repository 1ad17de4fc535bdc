#pragma once

#include "notch/page.h"

namespace vm {

// Builds the Pet page for the open notch's page factory (NotchTab::pet).
NotchPage* makePetPage(const PageContext& context, QWidget* parent);

} // namespace vm
