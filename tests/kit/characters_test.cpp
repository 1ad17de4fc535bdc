/*
 * Checks the built-in character pictures by rendering them and measuring the pixels, with no
 * stored images to compare against. A helper reduces a picture to the share it covers and its mean
 * colour, and the tests judge drawing and hue by those two figures. Names that are not in the list
 * must come back empty-handed from lookup, sizing, rendering and painting alike.
 */
#include "kit/characters.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace vm {
namespace {

// The share of pixels a picture covers, and its mean colour there.
struct Coverage {
    double share = 0;
    QColor mean;
};

// Pixels with an alpha below 200 are skipped, so soft edges neither count as covered nor tint the
// mean. The share is still taken over the whole picture, clear pixels included.
Coverage coverage(const QImage& image) {
    double r = 0, g = 0, b = 0, n = 0;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() < 200)
                continue;
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    }
    // With nothing covered, the means would divide by zero; the result is a share of 0 and an
    // invalid colour.
    if (n == 0)
        return {};
    return {n / (img.width() * img.height()), QColor(int(r / n), int(g / n), int(b / n))};
}

TEST(Characters, FourPicturesByName) {
    EXPECT_EQ(characters::names(), QStringList({"pip-happy", "pip-love", "bun-happy", "bun-love"}));
    for (const QString& name : characters::names()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(characters::fittedSize(name, 64), QSizeF(64, 64));
        // Size 64 at scale 2 gives 128 by 128 pixels, which is why the far corner below is (127,
        // 127).
        const QImage image = characters::image(name, 64, 2);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(128, 128));
        // Drawn on a transparent ground: the corners stay clear, the middle is covered.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(127, 127).alpha(), 0);
        EXPECT_EQ(image.pixelColor(64, 80).alpha(), 255);
        EXPECT_GT(coverage(image).share, 0.3);
    }
}

TEST(Characters, TheTwoAreToldApartAndEachFaceDiffers) {
    const auto image = [](const char* name) { return characters::image(QString::fromLatin1(name), 64); };
    // pip is warm yellow, bun pale lavender.
    const QColor pip = coverage(image("pip-happy")).mean, bun = coverage(image("bun-happy")).mean;
    EXPECT_GT(pip.red() - pip.blue(), 60);
    EXPECT_LT(std::abs(bun.red() - bun.blue()), 40);
    EXPECT_NE(image("pip-happy"), image("pip-love"));
    EXPECT_NE(image("bun-happy"), image("bun-love"));
}

TEST(Characters, AnUnknownNameGivesNothing) {
    // Names match whole and case-sensitively: a bare prefix, other capitals or a leading path do
    // not find a picture.
    for (const char* name : {"pip", "bun-sad", "", "PIP-HAPPY", "../pip-happy"}) {
        const QString n = QString::fromLatin1(name);
        EXPECT_FALSE(characters::has(n));
        EXPECT_TRUE(characters::fittedSize(n, 64).isEmpty());
        EXPECT_TRUE(characters::image(n, 64).isNull());
        QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        EXPECT_FALSE(characters::draw(p, n, QPointF(0, 0), 10));
    }
}

} // namespace
} // namespace vm
