#include "kit/photo_style.h"

#include "kit/support/colors.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>

namespace vm {
namespace {

TEST(PhotoStyle, RawValuesAndStoredSetting) {
    EXPECT_EQ(allPhotoStyles(), (QList<PhotoStyle>{PhotoStyle::soft, PhotoStyle::mono, PhotoStyle::original}));
    for (PhotoStyle s : allPhotoStyles())
        EXPECT_EQ(photoStyleFromRaw(rawValue(s)), s);
    EXPECT_EQ(title(PhotoStyle::original), "Original");
    for (const char* bad : {"", "Soft", "vivid", "soft "})
        EXPECT_FALSE(photoStyleFromRaw(bad)) << bad;

    struct Case {
        std::optional<QString> stored;
        PhotoStyle read;
    } cases[] = {{std::nullopt, PhotoStyle::soft}, {"mono", PhotoStyle::mono}, {"original", PhotoStyle::original},
                 {"sepia", PhotoStyle::soft}, {"", PhotoStyle::soft}};
    for (const Case& c : cases) {
        const Settings settings = Settings::inMemory();
        if (c.stored)
            settings.setString("photoStyle", *c.stored);
        EXPECT_EQ(PhotoStyleSetting(settings).style(), c.read) << c.stored.value_or("(absent)").toStdString();
    }
    // A value of another kind under the key reads as absent.
    const Settings wrongKind = Settings::inMemory();
    wrongKind.setBoolean("photoStyle", true);
    EXPECT_EQ(PhotoStyleSetting(wrongKind).style(), PhotoStyle::soft);
}

TEST(PhotoStyle, OneChangeRedrawsEveryPhoto) {
    const Settings settings = Settings::inMemory();
    PhotoStyleSetting setting(settings);
    QSignalSpy spy(&setting, &PhotoStyleSetting::styleChanged);
    TreatedPhoto a(test::testColors(), nullptr, &setting), b(test::testColors(), nullptr, &setting);
    setting.setStyle(PhotoStyle::mono);
    EXPECT_EQ(settings.string("photoStyle"), "mono");
    EXPECT_EQ(a.style(), PhotoStyle::mono);
    EXPECT_EQ(b.style(), PhotoStyle::mono);
    EXPECT_EQ(spy.count(), 1);
    setting.setStyle(PhotoStyle::mono); // stored again, nothing to redraw
    EXPECT_EQ(spy.count(), 1);
    settings.setString("photoStyle", "original"); // written elsewhere
    setting.reload();
    EXPECT_EQ(a.style(), PhotoStyle::original);
    EXPECT_EQ(spy.count(), 2);
}

// A photo-like test picture: a wide image with a distinct colour in each vertical third, so any
// letter-boxing or a wrong crop shows at the frame's edges.
QImage stripes(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 3, h, QColor(200, 40, 40));
    p.fillRect(w / 3, 0, w / 3 + 1, h, QColor(40, 180, 60));
    p.fillRect(2 * w / 3, 0, w - 2 * w / 3, h, QColor(50, 80, 220));
    return img;
}

QImage render(const QImage& photo, QSize frame, PhotoStyle style) {
    QImage out(frame, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paintTreatedPhoto(p, QRectF(QPointF(0, 0), QSizeF(frame)), photo, 12, style, test::testColors());
    return out;
}

TEST(TreatedPhoto, FillsTheFrameAndTreatsByStyle) {
    const QImage photo = stripes(300, 100);
    const QSize frame(120, 120);

    // A wide photo in a square frame is cropped at its sides: the middle third fills the frame,
    // right to its edges (inside the rounded corners and the border).
    const QImage original = render(photo, frame, PhotoStyle::original);
    for (QPoint at : {QPoint(2, 60), QPoint(117, 60), QPoint(60, 2), QPoint(60, 117), QPoint(60, 60)}) {
        const QColor c = original.pixelColor(at);
        EXPECT_EQ(c.alpha(), 255) << at.x() << "," << at.y();
        EXPECT_NEAR(c.green(), 180, 2) << at.x() << "," << at.y();
        EXPECT_NEAR(c.red(), 40, 2);
    }
    // The continuous corner leaves the very corner clear.
    EXPECT_EQ(original.pixelColor(0, 0).alpha(), 0);

    const QImage soft = render(photo, frame, PhotoStyle::soft);
    const QImage mono = render(photo, frame, PhotoStyle::mono);
    const QColor softTop = soft.pixelColor(60, 20), softBottom = soft.pixelColor(60, 117);
    // Soft: less saturated than the original, pinkish, and darker at the bottom than the top.
    EXPECT_LT(softTop.green() - softTop.red(), 180 - 40);
    EXPECT_LT(softBottom.lightness(), softTop.lightness() - 10);
    // Mono: grey with a pink cast (red ahead of green and blue), faded at the bottom too.
    const QColor monoTop = mono.pixelColor(60, 20);
    EXPECT_GT(monoTop.red(), monoTop.green());
    EXPECT_NEAR(monoTop.green(), monoTop.blue(), 12);
    EXPECT_LT(mono.pixelColor(60, 117).lightness(), monoTop.lightness() - 10);
    // Original has neither tint nor fade: top and bottom are the photo's own colour.
    EXPECT_EQ(original.pixelColor(60, 20), original.pixelColor(60, 110));
}

TEST(TreatedPhoto, FilterFollowsTheColourEffects) {
    QImage px(1, 1, QImage::Format_ARGB32);
    px.setPixelColor(0, 0, QColor(255, 0, 0));
    // Mono: luma 0.2126 -> contrast 1.08 about the middle -> minus 0.05.
    const double mono = ((0.2126 - 0.5) * 1.08 + 0.5 - 0.05) * 255;
    const QColor m = applyPhotoFilter(px, PhotoStyle::mono).pixelColor(0, 0);
    EXPECT_NEAR(m.red(), mono, 1);
    EXPECT_EQ(m.red(), m.green());
    // Soft: saturation 0.75 toward luma, brightness -0.06, contrast 1.05.
    const double luma = 0.2126;
    auto soft = [&](double c) { return std::clamp(((luma + (c - luma) * 0.75 - 0.06) - 0.5) * 1.05 + 0.5, 0.0, 1.0) * 255; };
    const QColor s = applyPhotoFilter(px, PhotoStyle::soft).pixelColor(0, 0);
    EXPECT_NEAR(s.red(), soft(1.0), 1);
    EXPECT_NEAR(s.green(), soft(0.0), 1);
    EXPECT_EQ(applyPhotoFilter(px, PhotoStyle::original), px);
}

} // namespace
} // namespace vm
