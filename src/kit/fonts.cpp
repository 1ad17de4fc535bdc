/*
 * Builds the notch's fonts and does the text measuring that plain Qt drawing leaves out. notchFont
 * joins a family list, a size converted for the screen and a weight, and the warming steps run it
 * ahead of time for the faces in use. fitText shrinks a font until its text fits, then elides. The
 * tabular functions share one digit cell and one way of splitting text, so measured and drawn
 * widths agree.
 */
#include "kit/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vm {

// Qt turns points into pixels as points * dpi / 72, and this is the inverse: at 96 dpi, 12 becomes
// 9, which Qt renders as 12 pixels. Without a usable screen 96 is assumed.
double qtPointSize(double points) {
    double dpi = 96;
    if (auto* screen = QGuiApplication::primaryScreen(); screen && screen->logicalDotsPerInchY() > 0)
        dpi = screen->logicalDotsPerInchY();
    return points * 72.0 / dpi;
}

QStringList notchFontFamilies(FontDesign design, QFont::Weight weight) {
    QStringList families;
    if (design == FontDesign::rounded) {
        // The rounded face ships its middle weights as families of their own.
        if (weight >= QFont::DemiBold)
            families << QStringLiteral("Quicksand");
        else if (weight >= QFont::Medium)
            families << QStringLiteral("Quicksand Medium");
        else if (weight <= QFont::Light)
            families << QStringLiteral("Quicksand Light");
        else
            families << QStringLiteral("Quicksand");
    }
    // Order matters: the text face comes before the emoji face, which serves only the characters
    // the earlier ones lack.
    families << QStringLiteral("Noto Sans") << QString::fromLatin1(emojiFamily);
    return families;
}

QFont notchFont(double points, QFont::Weight weight, FontDesign design) {
    QFont font;
    font.setFamilies(notchFontFamilies(design, weight));
    font.setPointSizeF(qtPointSize(points));
    // Faces without the exact weight show the nearest one rather than a smeared fake bold.
    const bool ownFamily = design == FontDesign::rounded && weight >= QFont::Medium && weight < QFont::DemiBold;
    // This range must match the "Quicksand Medium" branch in notchFontFamilies. There the family
    // name already carries the weight, so Normal picks its regular face.
    font.setWeight(ownFamily ? QFont::Normal : weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Calling this loads nothing; the work happens as each step is run, in order, with the font
// database first. The steps hold their faces and sample by value, so they can outlive this call.
std::vector<std::function<void()>> fontWarmingSteps() {
    // Measuring a sample loads the first family's face for it; an emoji, the emoji face.
    auto load = [](std::vector<std::pair<FontDesign, QFont::Weight>> faces, QString sample) {
        return [faces = std::move(faces), sample = std::move(sample)] {
            for (const auto& [design, weight] : faces)
                (void)QFontMetricsF(notchFont(13, weight, design)).horizontalAdvance(sample);
        };
    };
    const QString latin = QStringLiteral("Velmarin 0123456789");
    return {
        [] { (void)QFontDatabase::families(); },
        [latin] { (void)QFontMetricsF(QGuiApplication::font()).horizontalAdvance(latin); },
        load({{FontDesign::standard, QFont::Normal}, {FontDesign::standard, QFont::Medium}}, latin),
        load({{FontDesign::standard, QFont::DemiBold}, {FontDesign::standard, QFont::Bold}}, latin),
        load({{FontDesign::rounded, QFont::Normal}, {FontDesign::rounded, QFont::Medium}}, latin),
        load({{FontDesign::rounded, QFont::ExtraBold}}, latin),
        load({{FontDesign::standard, QFont::Normal}}, QStringLiteral("\U0001F970")),
    };
}

// The font must be sized in points, since pointSizeF returns -1 for one sized in pixels. Text 150
// wide in a width of 100 with a minimum of 0.5 tries 0.75, 0.625, 0.6875 and so on, ending near
// 0.664, if its width scales evenly.
FittedText fitText(const QString& text, const QFont& font, double width, double minimumScale,
                   Qt::TextElideMode elide) {
    FittedText out{font, text, 1.0};
    if (QFontMetricsF(font).horizontalAdvance(text) <= width)
        return out;
    const double base = font.pointSizeF();
    // The lower bound keeps the point size above zero. A minimum of 1 allows no shrinking, so text
    // too wide is elided at full size.
    const double floorScale = std::clamp(minimumScale, 0.01, 1.0);
    // Binary search for the largest scale that fits, to a hundredth.
    double lo = floorScale, hi = 1.0;
    QFont trial = font;
    trial.setPointSizeF(base * lo);
    // Ruling out the smallest size first means lo fits from here on. The search keeps that true,
    // which is why the result uses lo and not mid or hi.
    if (QFontMetricsF(trial).horizontalAdvance(text) > width) {
        out.font = trial;
        out.scale = lo;
        out.text = QFontMetricsF(trial).elidedText(text, elide, width);
        return out;
    }
    while (hi - lo > 0.01) {
        const double mid = (lo + hi) / 2;
        trial.setPointSizeF(base * mid);
        (QFontMetricsF(trial).horizontalAdvance(text) <= width ? lo : hi) = mid;
    }
    out.font.setPointSizeF(base * lo);
    out.scale = lo;
    return out;
}

namespace {

double digitCell(const QFontMetricsF& m) {
    double widest = 0;
    for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
        widest = std::max(widest, m.horizontalAdvance(c));
    return widest;
}

// Splits text into runs of digits and of everything else, so non-digit runs keep their shaping.
template <class F>
void forEachRun(const QString& text, F&& f) {
    int i = 0;
    while (i < text.size()) {
        // "12:05" comes out as "12", ":" and "05".
        const bool digits = text[i].isDigit();
        int j = i;
        while (j < text.size() && text[j].isDigit() == digits)
            ++j;
        f(QStringView(text).mid(i, j - i), digits);
        i = j;
    }
}

} // namespace

double tabularWidth(const QFont& font, const QString& text) {
    const QFontMetricsF m(font);
    const double cell = digitCell(m);
    double width = 0;
    forEachRun(text, [&](QStringView run, bool digits) {
        // With a cell of 8 and a colon 3 wide, "12:05" measures 4 * 8 + 3 = 35, whatever its
        // digits are.
        width += digits ? cell * static_cast<double>(run.size()) : m.horizontalAdvance(run.toString());
    });
    return width;
}

void drawTabularText(QPainter& painter, const QPointF& origin, const QFont& font, const QString& text) {
    const QFontMetricsF m(font);
    const double cell = digitCell(m);
    painter.save();
    painter.setFont(font);
    double x = origin.x();
    forEachRun(text, [&](QStringView run, bool digits) {
        if (!digits) {
            const QString s = run.toString();
            painter.drawText(QPointF(x, origin.y()), s);
            x += m.horizontalAdvance(s);
            return;
        }
        for (QChar c : run) {
            const double w = m.horizontalAdvance(c);
            // Each digit is centred in its cell: one 5 wide in a cell of 8 starts 1.5 in. x then
            // advances by the whole cell, as tabularWidth counts it.
            painter.drawText(QPointF(x + (cell - w) / 2, origin.y()), QString(c));
            x += cell;
        }
    });
    painter.restore();
}

} // namespace vm
