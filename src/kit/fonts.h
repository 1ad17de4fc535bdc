#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;

namespace vm {

// The notch's type. Sizes are given in the design's points, which the notch lays out one to one
// in logical pixels; the fonts convert them to Qt point sizes for the screen's logical DPI, so a
// 12-point label is 12 logical pixels tall like the rest of the geometry.
//
// Families: a UI sans without emoji glyphs ("Noto Sans"), a rounded sans for the rounded design
// ("Quicksand"), and "Noto Color Emoji" right behind them, so emoji runs always come out in
// colour instead of from a monochrome symbol font further down the system's fallback list.
enum class FontDesign { standard, rounded };

QFont notchFont(double points, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::standard);
// The family list notchFont uses for a design and weight (first choice first).
QStringList notchFontFamilies(FontDesign design, QFont::Weight weight);
// The Qt point size that makes `points` design points on the primary screen.
double qtPointSize(double points);
// What readies the notch's type ahead of a window's first layout and paint, which would
// otherwise do it in the middle of their work, as steps short enough for a turn of the event
// loop each: the font database filled from fontconfig, the faces of each design at the weights
// the views use, the colour emoji face behind them. Main thread; once is enough.
std::vector<std::function<void()>> fontWarmingSteps();

inline constexpr const char* emojiFamily = "Noto Color Emoji";

// Text that must fit a width: first the font shrinks, at most to `minimumScale` of its size, and
// only then is the text elided.
struct FittedText {
    QFont font;
    QString text;
    double scale = 1; // the size used, as a fraction of the font's size
};
FittedText fitText(const QString& text, const QFont& font, double width, double minimumScale,
                   Qt::TextElideMode elide = Qt::ElideRight);

// Tabular digits: every digit takes the advance of the widest digit, so counting numbers and
// clocks don't shift sideways as they change. Other characters keep their own width.
double tabularWidth(const QFont& font, const QString& text);
// Draws `text` with tabular digits, starting at `origin` (left end of the baseline).
void drawTabularText(QPainter& painter, const QPointF& origin, const QFont& font, const QString& text);

} // namespace vm
