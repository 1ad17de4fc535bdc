#include "kit/first_paint.h"
#include "kit/fonts.h"
#include "kit/shapes.h"
#include "kit/symbols.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPaintEngine>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QWidget>

namespace vm {
namespace {

// The font families the visible glyphs of `text` are drawn with.
QStringList familiesOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList out;
    // Invisible runs (an emoji's variation selector) may come from any font.
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const auto glyphs = run.glyphIndexes();
        if (std::any_of(glyphs.begin(), glyphs.end(), [&](quint32 g) { return !raw.boundingRect(g).isEmpty(); }))
            out.append(raw.familyName());
    }
    return out;
}

TEST(Fonts, EmojiComeFromTheColourFontAndTextFromTheUiFont) {
    for (FontDesign design : {FontDesign::standard, FontDesign::rounded}) {
        const QFont font = notchFont(13, QFont::Medium, design);
        // The red heart, a heart typed as its base character plus the emoji selector, faces,
        // and symbols that many text fonts also carry as monochrome glyphs.
        for (const char* emoji : {"\u2764\uFE0F", "\U0001F600", "\U0001F4A4", "\U0001F648", "\u2600\uFE0F",
                                  "\u2601\uFE0F", "\u263A\uFE0F", "\u2728", "\U0001F44D\U0001F3FD"})
            EXPECT_EQ(familiesOf(QString::fromUtf8(emoji), font), QStringList{emojiFamily}) << emoji;
        const QStringList text = familiesOf("sent 12", font);
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text[0], design == FontDesign::rounded ? "Quicksand Medium" : "Noto Sans");
    }
}

TEST(Fonts, EmojiAreDrawnInColour) {
    QImage img(120, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.setFont(notchFont(24));
        p.setPen(Qt::white);
        p.drawText(QRectF(img.rect()), Qt::AlignCenter, QString::fromUtf8("\u2764\uFE0F\U0001F600"));
    }
    int coloured = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            coloured += c.hsvSaturation() > 120 && c.value() > 120;
        }
    EXPECT_GT(coloured, 100); // a monochrome glyph in the white pen would have none
}

TEST(Fonts, SizesAreDesignPointsAndTextFits) {
    const QFont font = notchFont(12, QFont::Normal);
    EXPECT_NEAR(QFontInfo(font).pixelSize(), 12, 1);
    EXPECT_NEAR(notchFont(11.5).pointSizeF() / notchFont(23).pointSizeF(), 0.5, 1e-9);

    const QString word = "wonderful";
    const double natural = QFontMetricsF(font).horizontalAdvance(word);
    struct Case {
        double width;
        double minScale;
        bool shrinks, elides;
    } cases[] = {{natural + 1, 0.8, false, false},
                 {natural * 0.9, 0.8, true, false},
                 {natural * 0.5, 0.8, true, true}};
    for (const Case& c : cases) {
        const FittedText fit = fitText(word, font, c.width, c.minScale);
        EXPECT_EQ(fit.scale < 1, c.shrinks) << c.width;
        EXPECT_EQ(fit.text != word, c.elides) << c.width;
        EXPECT_GE(fit.scale, c.minScale);
        EXPECT_LE(QFontMetricsF(fit.font).horizontalAdvance(fit.text), c.width);
    }
}

TEST(Fonts, TabularDigitsShareOneWidth) {
    for (FontDesign design : {FontDesign::standard, FontDesign::rounded}) {
        const QFont font = notchFont(20, QFont::DemiBold, design);
        EXPECT_DOUBLE_EQ(tabularWidth(font, "1111"), tabularWidth(font, "8080"));
        EXPECT_DOUBLE_EQ(tabularWidth(font, "1 day"), tabularWidth(font, "7 day"));
        EXPECT_GE(tabularWidth(font, "1111"), QFontMetricsF(font).horizontalAdvance("1111"));
    }
}

TEST(Shapes, ContinuousCornersStayInsideTheRoundedRect) {
    const QRectF r(10, 20, 200, 100);
    // Radius capped to half the height gives a capsule; radius 0 square corners.
    struct Case {
        double radius;
        QPointF inside, outside;
    } cases[] = {
        {24, {14, 70}, {10.5, 20.5}},
        {6, {12, 23}, {10.3, 20.3}},
        {1000, {60, 70}, {12, 25}},
        {0, {10.1, 20.1}, {9.9, 20.1}},
    };
    for (const Case& c : cases) {
        const QPainterPath p = continuousRoundedRect(r, c.radius);
        EXPECT_TRUE(p.contains(c.inside)) << c.radius;
        EXPECT_FALSE(p.contains(c.outside)) << c.radius;
        EXPECT_NEAR(p.boundingRect().left(), r.left(), 1e-6);
        EXPECT_NEAR(p.boundingRect().bottom(), r.bottom(), 1e-6);
        EXPECT_NEAR(p.boundingRect().width(), r.width(), 1e-6);
    }
    // A continuous corner leaves the edge earlier than a circular one of the same radius and
    // never bulges past it: it lies within the circular corner and differs from it.
    const QPainterPath smooth = continuousRoundedRect(r, 24), round = continuousRoundedRect(r, 24, 0);
    int onlyRound = 0;
    for (double y = 20; y < 60; y += 0.25)
        for (double x = 10; x < 50; x += 0.25) {
            const QPointF q(x, y);
            if (smooth.contains(q)) {
                EXPECT_TRUE(round.contains(q)) << x << "," << y;
            }
            onlyRound += round.contains(q) && !smooth.contains(q);
        }
    EXPECT_GT(onlyRound, 20);
    const QPainterPath cap = capsule(QRectF(0, 0, 80, 26));
    EXPECT_TRUE(cap.contains(QPointF(13, 1)));
    EXPECT_FALSE(cap.contains(QPointF(1, 1)));
}

TEST(Symbols, EveryNamedSymbolIsDrawnInsideItsBox) {
    const QStringList needed{"heart.fill", "heart", "moon.fill", "gearshape", "gearshape.fill", "house",
                             "house.fill", "infinity.circle", "infinity.circle.fill", "bubble.left",
                             "bubble.left.fill", "face.smiling", "face.smiling.fill", "cloud.sun",
                             "cloud.sun.fill", "photo", "photo.fill", "pawprint", "pawprint.fill"};
    for (const QString& name : needed) {
        ASSERT_TRUE(symbols::has(name)) << name.toStdString();
        const QPainterPath p = symbols::path(name, 14);
        const QRectF box(QPointF(-8.4, -8.4), symbols::size(14));
        EXPECT_TRUE(box.contains(p.boundingRect())) << name.toStdString();
        // Something real: the ink covers a fair part of the box, and a filled form more than
        // its outline.
        EXPECT_GT(p.boundingRect().width(), box.width() * 0.6) << name.toStdString();
    }
    auto ink = [](const QString& name) {
        QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        symbols::draw(p, name, {24, 24}, 32, Qt::white);
        p.end();
        int n = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                n += qAlpha(img.pixel(x, y)) > 128;
        return n;
    };
    for (const char* base : {"heart", "gearshape", "house", "bubble.left", "face.smiling", "photo", "pawprint"})
        EXPECT_GT(ink(QString(base) + ".fill"), ink(base) * 1.3) << base;
    // Solid forms keep their cut-outs (at 20 points one grid unit is one point, centred).
    struct Hole {
        const char* name;
        QPointF solid, hole;
    } holes[] = {{"gearshape.fill", {0, -9}, {0, 0}},          {"face.smiling.fill", {0, -8}, {-3.1, -2.4}},
                 {"photo.fill", {-8, -7}, {3.8, -3.4}},         {"infinity.circle.fill", {0, -8}, {6, 0}},
                 {"house.fill", {-4, 2}, {0, 6}}};
    for (const Hole& h : holes) {
        const QPainterPath p = symbols::path(h.name, 20);
        EXPECT_TRUE(p.contains(h.solid)) << h.name;
        EXPECT_FALSE(p.contains(h.hole)) << h.name;
    }
    EXPECT_TRUE(symbols::path("no.such.symbol", 14).isEmpty());
    EXPECT_GT(symbols::path("gearshape", 14, QFont::Bold).boundingRect().width(), 0);
}

// Painted ahead, a part paints as it will on screen (laid out at its place in the window, at the
// window's density, so what it keeps is kept for that paint), while the window stays hidden and
// has no native window yet.
TEST(FirstPaint, APartPaintedAheadPaintsAsItWillShowWithTheWindowHidden) {
    struct Part : QWidget {
        std::vector<std::pair<QSize, double>> paints;
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            paints.emplace_back(size(), p.paintEngine()->paintDevice()->devicePixelRatioF());
        }
    };
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* side = new QWidget;
    side->setFixedWidth(120);
    layout->addWidget(side);
    auto* part = new Part;
    layout->addWidget(part);
    window.setFixedSize(500, 300);

    paintAhead(*part);
    ASSERT_EQ(part->paints.size(), 1u);
    EXPECT_EQ(part->paints[0].first, QSize(380, 300));
    EXPECT_EQ(part->paints[0].second, window.devicePixelRatioF());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.testAttribute(Qt::WA_WState_Created));
}

} // namespace
} // namespace vm
