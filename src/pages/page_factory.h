#pragma once

#include "notch/page.h"

namespace vm {

// Builds the page of the open notch for `tab`, parented to `parent`; none for a tab without a
// page in this library. Fits PageFactory (notch/page.h).
NotchPage* makePage(NotchTab tab, const PageContext& context, QWidget* parent);

} // namespace vm
