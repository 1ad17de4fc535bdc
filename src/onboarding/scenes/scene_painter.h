#pragma once

// Draws a story scene: the mock notch of the slide, its animation and the two characters, all
// computed from the frame's time (scene_motion.h).

#include "onboarding/story/slides.h"

#include <QImage>
#include <QSizeF>

#include <functional>

class QPainter;

namespace vm {

// A character picture by name ("pip-happy", "bun-love", ...); a null image draws nothing.
using CharacterPictures = std::function<QImage(const QString& name)>;
// The app's own pictures.
CharacterPictures appCharacterPictures();

// Paints the scene of `slide` into the rectangle (0, 0, size) of the painter, for the frame at
// `t` of a scene that appeared at `start` (both seconds since 2001-01-01 UTC).
void paintScene(QPainter& painter, QSizeF size, Slide slide, double t, double start,
                const CharacterPictures& pictures = appCharacterPictures());

} // namespace vm
