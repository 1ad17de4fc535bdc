#pragma once

// Draws a story scene: the mock notch of the slide, its animation and the two characters, all
// computed from the frame's time (scene_motion.h).

#include "onboarding/story/slides.h"

#include <QImage>
#include <QRegion>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

class QPainter;
class QPainterPath;

namespace vm {

// A character picture by name ("pip-happy", "bun-love", ...); a null image draws nothing.
using CharacterPictures = std::function<QImage(const QString& name)>;
// The app's own pictures.
CharacterPictures appCharacterPictures();

// Paints the scene of `slide` into the rectangle (0, 0, size) of the painter, for the frame at
// `t` of a scene that appeared at `start` (both seconds since 2001-01-01 UTC). With `only` (scene
// coordinates), a repaint of that much: the parts wholly outside it are left out.
void paintScene(QPainter& painter, QSizeF size, Slide slide, double t, double start,
                const CharacterPictures& pictures = appCharacterPictures(), const QRegion* only = nullptr);

// Qt's raster engine hands every fill of 96 spans or more (a span: a run of pixels on one row) to
// its thread pool in pieces and waits for them; for the fills of a frame, waking the threads costs
// more than the fill. Calls `paint` once per band of `area` (painter coordinates) at most `rows`
// device rows tall, clipped to it, so each fill stays on this thread: blits (a span a row, two
// through a clip of two boxes) in bands of `blitBandRows`, antialiased shapes (a few spans a
// row) of `shapeBandRows`.
inline constexpr int blitBandRows = 32, shapeBandRows = 16;
void paintInBands(QPainter& painter, const QRectF& area, int rows, const std::function<void()>& paint);
// Fills `path` (within `area`, painter coordinates) with `color`: an opaque colour at full opacity,
// blended over, is written on this thread whatever its spans, so it is filled in one pass;
// anything translucent in bands of `shapeBandRows`.
void fillShape(QPainter& painter, const QRectF& area, const QPainterPath& path, const QColor& color);

// What a frame of a scene shows, quantised to what the eye can tell apart: for each part that
// moves on its own, the area it covers (scene coordinates) and a key of where it is in device
// pixels (sizes, positions) and in steps of opacity. A frame whose parts' keys equal those of the
// frame on screen would look the same, so it need not be painted.
struct SceneLook {
    // A part's key: a few numbers, held inline (a look is computed on every frame).
    class Key {
    public:
        Key() = default;
        Key(std::initializer_list<qint64> values) {
            for (qint64 v : values)
                push_back(v);
        }
        void push_back(qint64 v) {
            Q_ASSERT(size_ < capacity);
            values_[static_cast<size_t>(std::min(size_, capacity - 1))] = v;
            size_ = std::min(size_ + 1, capacity);
        }
        bool empty() const { return size_ == 0; }
        friend bool operator==(const Key& a, const Key& b) {
            return a.size_ == b.size_ && std::equal(a.values_.begin(), a.values_.begin() + a.size_, b.values_.begin());
        }

    private:
        static constexpr int capacity = 16;
        std::array<qint64, capacity> values_{};
        int size_ = 0;
    };
    struct Part {
        QRectF area;
        Key key;
    };
    std::vector<Part> parts;
};
SceneLook sceneLook(QSizeF size, Slide slide, double t, double start, double devicePixelRatio,
                    const CharacterPictures& pictures = appCharacterPictures());
// The areas (scene coordinates) that differ between two looks of one slide: for each part whose
// key changed, where it was and where it is; none when they look the same.
std::vector<QRectF> changedAreas(const SceneLook& before, const SceneLook& after);

} // namespace vm
