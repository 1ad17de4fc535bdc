#pragma once

class QWidget;

namespace vm {

// Paints `part` (a window or a widget in one) once into a picture nobody sees, laid out as it
// will show and at the density of its window's screen, with its window's background: what its
// first paint on screen then needs (font engines, rasterised glyphs, the pictures views keep) is
// ready, and that paint only copies. For a window that is about to show, in a turn of the event
// loop before it does.
void paintAhead(QWidget& part);

} // namespace vm
