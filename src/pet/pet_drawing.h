#pragma once

// The shared pet, drawn in code from its kind, look, feeling, stage and the time. Pure: the same
// inputs always give the same picture, and everything that moves is a function of `time`, so a
// caller animates the pet by drawing it again with a later time. The painter is apart from any
// widget: the adoption previews, the dress-up swatches, the playground, the tests and the
// gallery all draw through it.

#include "model/pet.h"
#include "model/pet_records.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace vm {

// The three colours of a coat: body (body, head, paws, tail, a cat's outer ears), light (belly,
// a dog's muzzle) and dark (a dog's ears).
struct CoatColors {
    QColor body, light, dark;
};
CoatColors coatColors(PetCoat coat);

// A soft triangle with its tip at the top centre of `rect` and slightly bulging sides and base.
QPainterPath petTriangle(const QRectF& rect);
// One curve across `rect`: an arch touching the top edge (up) or a cup touching the bottom edge.
QPainterPath petArc(const QRectF& rect, bool up);

struct PetDrawing {
    PetKind kind = PetKind::cat;
    PetLook look;
    PetFeeling feeling = PetFeeling::content;
    PetStage stage = PetStage::grown;
    double time = 0;   // s, any monotonic clock
    double size = 100; // side of the square the drawing occupies

    // The pet's design square is 100 × 100 units; these map it onto the drawn square.
    static double stageFactor(PetStage stage);
    // Vertical scale of the breathing, about the feet.
    double breathing() const;
    bool isBlinking() const;

    // How far the farthest point of any moving part (breathing, the head's tilt, the tail, a dog's
    // ears) lies apart between this drawing and `other`, the same pet at another time, in device
    // pixels at `pixelRatio` (device pixels per point); infinite when the eyes opened or closed
    // between them, or when anything but the time differs.
    double motionTo(const PetDrawing& other, double pixelRatio) const;
    // The same apart for the tail alone and for the rest (infinite as above), so a view can
    // repaint only the tail's area while nothing else moved visibly.
    struct Motion {
        double body = 0, tail = 0;
    };
    Motion motion(const PetDrawing& other, double pixelRatio) const;
    // The first time after this drawing's, on a grid of `frame` seconds, at which the pet (or only
    // its tail, or all but its tail) has moved by a device pixel or blinked; `time + horizon` when
    // nothing shows within it.
    enum class Parts { all, body, tail };
    double nextVisibleChange(double pixelRatio, double frame, double horizon, Parts parts = Parts::all) const;
    // Where anything of the pet can be drawn, in the drawing's square: less than the square for a
    // pet not yet grown, whose design square is drawn smaller about its centre.
    QRectF drawnBounds() const;
    // Where the tail can reach while it wags and the pet breathes, in the drawing's square.
    QRectF tailArea() const;
    // Where the tail lies at this drawing's time, in the drawing's square: a repaint of the
    // tail's old and new bounds is all a wag step changes.
    QRectF tailBounds() const;

    // Draws the pet into the `size` square whose top-left corner is at the painter's origin. With
    // `visible` (in the painter's coordinates) only the parts that reach into it are drawn: what
    // lies outside would be clipped away anyway, and a repaint of the tail's area alone need not
    // rasterise the head.
    // With `parts`, only the tail or all but it.
    void paint(QPainter& painter, const QRectF* visible = nullptr, Parts parts = Parts::all) const;
    // The pet alone on a clear image of `size` × `scale` pixels (with `visible`, only its parts
    // that reach into that area, as paint()).
    QImage render(double scale = 1, const QRectF* visible = nullptr) const;

    friend bool operator==(const PetDrawing&, const PetDrawing&) = default;
};

// Runs `draw` over `area` (the painter's coordinates) in bands of 16 device rows, each clipped
// to its band and given it: Qt's raster engine hands every fill of 96 spans or more (a span: a
// run of pixels on one row) to its thread pool and waits for it, which costs more than these
// small fills.
void paintInBands(QPainter& painter, const QRectF& area, const std::function<void(const QRectF& band)>& draw);

// A pet's tail kept as a picture of its device pixels, made once per tail, ratio and sub-pixel
// offset, and laid on the device where it lands: the same pixels as drawing the tail there. The
// tail is one fill, drawn into the clear picture unblended and so in one pass whatever its size,
// where a fill on the screen is split in bands (paintInBands) and each band rasterises it again.
class TailPicture {
public:
    // Lays `pet`'s tail as `pet.paint(painter, nullptr, PetDrawing::Parts::tail)` draws it; the
    // painter must map by a move and the device's ratio alone, otherwise the tail is drawn.
    void lay(QPainter& painter, const PetDrawing& pet);
    // How many pictures were made (a test sees one serve every band).
    int built() const { return built_; }

private:
    QImage image_;
    std::optional<PetDrawing> of_;
    QRect rect_;     // the picture's used part, in device pixels from the square's first one
    QPointF offset_; // where the square's origin falls inside its first device pixel
    double ratio_ = 0;
    int built_ = 0;
};

// A pet but for its tail, kept as a picture. While only the tail moves, a repaint draws the tail
// afresh and lays the rest over it from here instead of rasterising the body and head again.
class PetBodyLayer {
public:
    // Draws `pet` into `visible` (the painter's coordinates, the pet's square at its origin): its
    // tail at its own time, the rest as `body` (the same pet at another time) looks. The painter
    // must map the square by a move and the device's ratio alone; otherwise `pet` is drawn whole.
    void paintTail(QPainter& painter, const PetDrawing& pet, const PetDrawing& body, const QRectF& visible);
    // How many pictures were made (a test sees the layer kept).
    int built() const { return built_; }

private:
    TailPicture tail_;
    QImage image_;
    std::optional<PetDrawing> of_;
    QPointF offset_; // where the square's origin falls inside the picture's first device pixel
    double ratio_ = 0;
    int built_ = 0;
};

} // namespace vm
