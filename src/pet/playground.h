#pragma once

// The pet's little world beside the pet home: a sky by day or night, hills, a cushion, a bowl, the
// toy and the pet, answering a care action with a hop, a wiggle or a trick and rising glyphs.
//
// The scene is a pure function of (pet, now, reaction, trick): playgroundFrame() computes every
// position, angle and opacity of one frame into a PlaygroundFrame, and PlaygroundPainter only
// draws such a frame. No animation state is kept anywhere; a caller redraws each display frame.

#include "kit/layer_cache.h"
#include "model/calendar.h"
#include "model/pet.h"
#include "pet/pet_drawing.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <optional>

class QPainter;

namespace vm {

// A care action the pet is answering, and when it started.
struct PetReaction {
    PetCare care = PetCare::feed;
    Date at;
    friend bool operator==(const PetReaction&, const PetReaction&) = default;
};

struct PlaygroundFrame {
    static constexpr double sceneSide = 240; // the scene's square, points
    static constexpr double petSize = 130;   // the pet drawing's square
    static constexpr double petDrop = 34;    // the pet stands this far below the centre
    static constexpr double noReaction = 99; // the reaction age without a reaction

    struct Glyph {
        QString text;
        QPointF at; // centre, from the scene's centre
        double opacity = 1;
        double scale = 1;
    };

    PetFeeling feeling = PetFeeling::content; // the pet's own: sky, night scenery, sleep mark
    PetDrawing pet;                           // kind, look, shown feeling, stage, time, size
    bool night = false;
    double t = 0;            // scene time, s since the reference date
    double age = noReaction; // s since the reaction started
    double food = 1;
    bool bowlHasFood = true;

    // Scenery: cloud centres by day, star opacities by night.
    QPointF cloud1, cloud2;
    QList<double> starOpacity;

    QString toyGlyph;
    QPointF toy;

    // The pet's motion: spin in depth and turn (degrees), side, hop and jump (points).
    double spin = 0, turn = 0, side = 0, hop = 0, jump = 0;
    // Where the pet drawing's centre sits, from the scene's centre.
    QPointF petCentre;

    QList<Glyph> particles;
    std::optional<Glyph> sleepMark;

    // The star positions, fixed for all frames.
    static QPointF starAt(int i);

    // Whether only the idle motion shows: no care action being answered (motion, glyphs or the
    // happy face), so only the pet's own motion, the clouds or stars and the sleep mark move.
    bool isIdle() const;
};

// Whether `b` looks different from `a` at `pixelRatio` device pixels per point: the pet moved by a
// device pixel or blinked, a cloud or the sleep mark moved by one, a star or the sleep mark faded
// visibly, or anything else changed.
// With `withTail` false the pet's tail is left out (a view repaints it on its own).
bool looksDifferent(const PlaygroundFrame& a, const PlaygroundFrame& b, double pixelRatio, bool withTail = true);
// Where two frames differ at all, in scene points: between idle frames the squares of what moves
// (the pet, the clouds or the stars, the sleep mark), else the whole scene.
QRegion changedArea(const PlaygroundFrame& a, const PlaygroundFrame& b);
// The time (scene time) of the first frame after `from`, on a grid of `frame` seconds, that looks
// different from it; `from.t + horizon` when none does within it. Between idle frames only.
double nextVisibleChange(const Pet& pet, const PlaygroundFrame& from, double pixelRatio, double frame,
                         double horizon, bool withTail = true, const QTimeZone& zone = currentTimeZone());
// The pet's tail area in scene points (from the top-left corner), for an idle frame.
QRectF tailArea(const PlaygroundFrame& f);
// The top-left corner of the pet drawing's square in scene points, in an idle frame.
QPointF petOrigin(const PlaygroundFrame& f);

// One frame of the scene.
PlaygroundFrame playgroundFrame(const Pet& pet, Date now, std::optional<PetReaction> reaction, int trick,
                                const QTimeZone& zone = currentTimeZone());

// The trick ease: slow, fast, slow; e(0) = 0, e(1) = 1.
double trickEase(double h);

// A turn about the vertical axis through the origin, seen in perspective from a viewer at
// `distance` in front of the picture plane (perspective 1 puts the viewer at the figure's size).
QTransform spinInDepth(double degrees, double distance);

// Draws frames. Keeps the still background (sky, hills and cushion, which nothing behind them
// moves across) per size, pixel ratio and day or night, so a frame repaints only what moves.
class PlaygroundPainter {
public:
    // Draws the scene into the sceneSide square at the painter's origin. With `visible` (scene
    // points) only what reaches into it is drawn, the same pixels there as a whole paint.
    // With `body` too (an idle frame of the same pet, as is `frame`), the pet but for its tail
    // is laid from a kept picture of it as in `body`, for a repaint of the tail alone.
    void paint(QPainter& painter, const PlaygroundFrame& frame, const QRectF* visible = nullptr,
               const PlaygroundFrame* body = nullptr);
    const PetBodyLayer& bodyLayer() const { return bodyLayer_; }
    // How many backgrounds were built (a test sees the cache at work).
    int backgroundsBuilt() const { return built_; }
    // Rounds the background's corners (kept with it), so a view needs no clip for the still scene.
    void setCornerRadius(double radius);
    // The opaque colour the scene lies on (none: clear). The kept background is laid over it once
    // and copied as it is, corners and all, so what lies beneath the scene need not be repainted.
    void setBackdrop(const QColor& colour);

    // What never moves: the sky, the hills, the cushion and the bowl.
    static void paintBackground(QPainter& painter, bool night, bool bowlHasFood);

private:
    QImage& background(bool night, bool bowlHasFood, double pixelRatio);

    QHash<qint64, QImage> cache_;
    int built_ = 0;
    double cornerRadius_ = 0;
    QColor backdrop_;
    LayerCache toyLayer_;
    PetBodyLayer bodyLayer_;
};

} // namespace vm
