// The emoji effect mid-flight: a pour falling out of the closed notch and a splash rising over a
// screen, at 1× and 2×.
#include "gallery.h"

#include "model/constants.h"
#include "notch/effect/emoji_effect.h"
#include "notch/effect/glyph_painter.h"
#include "kit/shapes.h"
#include "testing/platform/virtual_clock.h"

#include <QPainterPath>

using namespace vm;

namespace {

// Draws two still pictures of emoji glyphs in flight, each at scale 1 and 2. Both functions take
// the same path: a seeded random source builds lists of floaters, then the paint callback draws
// each floater at a fixed age in seconds over the test landscape, so no clock has to run. The
// registrations at the end hand both functions to the gallery's main(), which calls them in the
// English pass.
void pourSheet() {
    for (double scale : {1.0, 2.0}) {
        // Seeded afresh for each scale, so the 1× and 2× pictures start from the same random
        // sequence. Hearts and kisses draw from it in turn: swapping the two calls changes both
        // pours.
        SeededRandom random(4);
        GlyphCache cache;
        const QList<Floater> hearts = pourFloaters(Floater::heart, random);
        const QList<Floater> kisses = pourFloaters(QStringLiteral("\U0001F618"), random);
        gallery::save(QStringLiteral("effect-pour-%1x").arg(scale), {360, 200},
                      [&](QPainter& p) {
                          p.fillRect(QRectF(0, 0, 360, 200), gallery::landscape({360, 200}));
                          // The closed notch the glyphs fall out of, drawn over them: they
                          // come out from under it.
                          const QRectF notch(90, 0, 180, 32);
                          // The middle of the notch's lower edge, (180, 32): hearts are anchored
                          // at x 140, kisses at x 220.
                          const QPointF anchor(notch.center().x(), notch.bottom());
                          for (const Floater& f : hearts)
                              paintGlyph(p, cache, f, anchor - QPointF(40, 0), 0.9);
                          for (const Floater& f : kisses)
                              paintGlyph(p, cache, f, anchor + QPointF(40, 0), 1.1);
                          QPainterPath pill;
                          pill.addRoundedRect(notch, 12, 12);
                          p.fillPath(pill, Qt::black);
                          gallery::caption(p, {8, 194}, QStringLiteral("two pours, 0.9 s and 1.1 s in"));
                      },
                      Qt::black, scale);
    }
}

void splashSheet() {
    for (double scale : {1.0, 2.0}) {
        SeededRandom random(9);
        GlyphCache cache;
        const QSizeF screen(640, 400);
        const QStringList chars = {QStringLiteral("\U0001F618"), Floater::heart, QStringLiteral("\u2B50"),
                                   QStringLiteral("\U0001F389"), QStringLiteral("\U0001F970"),
                                   QStringLiteral("\U0001F496"), QStringLiteral("\U0001F33C"),
                                   QStringLiteral("\U0001F60A")};
        const QList<Floater> floaters = splashFloaters(chars, screen, random);
        gallery::save(QStringLiteral("effect-splash-%1x").arg(scale), screen.toSize(),
                      [&](QPainter& p) {
                          p.fillRect(QRectF(QPointF(), screen), gallery::landscape(screen.toSize()));
                          // Each floater brings its own start point here, where a pour shares one
                          // anchor among all its glyphs.
                          for (const Floater& f : floaters)
                              paintGlyph(p, cache, f, f.start, 2.6);
                          gallery::caption(p, {8, 392}, QStringLiteral("60 glyphs, 2.6 s in"));
                      },
                      Qt::black, scale);
    }
}

GALLERY_SHEET("effect-pour", pourSheet);
GALLERY_SHEET("effect-splash", splashSheet);

} // namespace
