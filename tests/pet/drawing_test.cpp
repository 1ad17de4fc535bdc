// The pet drawing: every combination stays inside its square, and the inputs show where they
// should (blinking, coats, the sick dimming, the happy dog's tongue); how far its parts move
// between two times, and where the tail reaches; a tail repainted over the kept rest of the pet.

#include "pet/pet_drawing.h"

#include "model/json.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vm::test {
namespace {

// The drawing of `pet` in the middle of a canvas three times its size, so anything drawn outside
// its own square lands on the canvas instead of being cut off.
QImage onCanvas(const PetDrawing& pet) {
    const int side = static_cast<int>(pet.size);
    QImage canvas(3 * side, 3 * side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.translate(side, side);
    pet.paint(p);
    return canvas;
}

// The smallest rectangle holding every pixel that is not clear.
QRect inkBounds(const QImage& image) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 8) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QColor at(const PetDrawing& pet, double x, double y) {
    // Design units map 1:1 onto a grown pet of size 100.
    return pet.render().pixelColor(static_cast<int>(x), static_cast<int>(y));
}

bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(PetDrawingTest, EveryKindStageFeelingCoatAndAccessoryStaysInsideItsSquare) {
    const PetKind kinds[] = {PetKind::cat, PetKind::dog};
    const PetStage stages[] = {PetStage::baby, PetStage::young, PetStage::grown, PetStage::wise};
    const PetFeeling feelings[] = {PetFeeling::sick,   PetFeeling::recovering, PetFeeling::sleeping,
                                   PetFeeling::hungry, PetFeeling::lonely,     PetFeeling::content,
                                   PetFeeling::happy};
    const PetCoat coats[] = {PetCoat::peach, PetCoat::cream, PetCoat::grey, PetCoat::choco};
    const PetAccessory accessories[] = {PetAccessory::none, PetAccessory::bow, PetAccessory::flower,
                                        PetAccessory::scarf, PetAccessory::cap};
    // Times at the extremes of the motions: breathing in and out, the head swaying both ways,
    // the tail at either end of its wag.
    const double times[] = {0.714, 2.14, 5.0};
    const double size = 60;
    for (PetKind kind : kinds)
        for (PetStage stage : stages)
            for (PetFeeling feeling : feelings)
                for (PetCoat coat : coats)
                    for (PetAccessory accessory : accessories)
                        for (double time : times) {
                            const PetDrawing pet{kind,    PetLook{coat, accessory, Date::distantPast()},
                                                 feeling, stage,
                                                 time,    size};
                            const QRect ink = inkBounds(onCanvas(pet));
                            const QRect square(60, 60, 60, 60);
                            ASSERT_FALSE(ink.isEmpty());
                            ASSERT_TRUE(square.contains(ink))
                                << "kind " << int(kind) << " stage " << int(stage) << " feeling "
                                << int(feeling) << " coat " << int(coat) << " accessory " << int(accessory)
                                << " time " << time << ": ink " << ink.x() << "," << ink.y() << " "
                                << ink.width() << "x" << ink.height();
                        }
}

// What a repaint of a moving pet covers: every pixel it touches, however faint, lies inside its
// drawn bounds, which for a pet not yet grown are well inside its square.
TEST(PetDrawingTest, EveryPixelOfThePetLiesInsideItsDrawnBounds) {
    const PetFeeling feelings[] = {PetFeeling::sick,   PetFeeling::recovering, PetFeeling::sleeping,
                                   PetFeeling::hungry, PetFeeling::lonely,     PetFeeling::content,
                                   PetFeeling::happy};
    const PetAccessory accessories[] = {PetAccessory::none, PetAccessory::bow, PetAccessory::flower,
                                        PetAccessory::scarf, PetAccessory::cap};
    for (PetKind kind : {PetKind::cat, PetKind::dog})
        for (PetStage stage : {PetStage::baby, PetStage::young, PetStage::grown})
            for (double ratio : {1.0, 2.0})
                for (PetFeeling feeling : feelings)
                    for (PetAccessory accessory : accessories)
                        for (double time : {0.714, 2.14, 5.0}) {
                            const PetDrawing pet{kind, PetLook{PetCoat::choco, accessory, Date::distantPast()},
                                                 feeling, stage, time, 110};
                            QImage canvas(QSize(330, 330) * ratio, QImage::Format_ARGB32_Premultiplied);
                            canvas.setDevicePixelRatio(ratio);
                            canvas.fill(Qt::transparent);
                            {
                                QPainter p(&canvas);
                                p.translate(110, 110);
                                pet.paint(p);
                            }
                            QRect ink;
                            for (int y = 0; y < canvas.height(); ++y) {
                                const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
                                for (int x = 0; x < canvas.width(); ++x)
                                    if (qAlpha(line[x]) > 0)
                                        ink |= QRect(x, y, 1, 1);
                            }
                            const QRectF bounds = pet.drawnBounds().translated(110, 110);
                            const QRect onDevice = QRectF(bounds.topLeft() * ratio, bounds.size() * ratio).toAlignedRect();
                            ASSERT_TRUE(onDevice.contains(ink))
                                << "kind " << int(kind) << " stage " << int(stage) << ' ' << ratio << "x feeling "
                                << int(feeling) << " accessory " << int(accessory) << " time " << time;
                            if (stage == PetStage::baby)
                                EXPECT_LT(bounds.width(), 0.8 * 110);
                        }
}

TEST(PetDrawingTest, AGrownPetFillsItsSquareAndABabyShowsSmaller) {
    PetDrawing pet{PetKind::dog, {}, PetFeeling::content, PetStage::grown, 0.2, 100};
    const QRect grown = inkBounds(onCanvas(pet));
    pet.stage = PetStage::baby;
    const QRect baby = inkBounds(onCanvas(pet));
    EXPECT_GT(grown.height(), 78); // head top to paws
    // The baby's design square is 72 % of the side, centred; its head is a little larger.
    EXPECT_NEAR(baby.height(), grown.height() * 0.72, 6);
    EXPECT_NEAR(baby.center().x(), grown.center().x(), 2);
}

TEST(PetDrawingTest, APetBlinksAtTimeZeroAndLooksOpenEyedJustAfter) {
    PetDrawing pet{PetKind::cat, {}, PetFeeling::content, PetStage::grown, 0, 100};
    EXPECT_TRUE(pet.isBlinking());
    const QColor body = coatColors(PetCoat::peach).body;
    // Above the shut eye's cup there is only face; an open eye is ink there.
    EXPECT_TRUE(near(at(pet, 39, 41), body)) << at(pet, 39, 41).name().toStdString();
    pet.time = 0.2;
    EXPECT_FALSE(pet.isBlinking());
    EXPECT_TRUE(near(at(pet, 39, 41), QColor(58, 43, 43), 20)) << at(pet, 39, 41).name().toStdString();
    // Every 4.3 s the eyes shut again for 0.13 s.
    pet.time = 4.3 * 3 + 0.05;
    EXPECT_TRUE(pet.isBlinking());
    pet.time = 4.3 * 3 + 0.14;
    EXPECT_FALSE(pet.isBlinking());
}

TEST(PetDrawingTest, CoatsColourBodyBellyAndADogsEars) {
    const struct {
        PetCoat coat;
        QColor body, light, dark;
    } cases[] = {
        {PetCoat::peach, {247, 190, 145}, {252, 227, 207}, {227, 154, 102}},
        {PetCoat::cream, {244, 227, 193}, {255, 246, 230}, {217, 188, 140}},
        {PetCoat::grey, {195, 200, 210}, {238, 240, 244}, {154, 160, 173}},
        {PetCoat::choco, {168, 119, 90}, {217, 183, 159}, {125, 81, 57}},
    };
    for (const auto& c : cases) {
        const PetDrawing dog{
            PetKind::dog, PetLook{c.coat, PetAccessory::none, {}}, PetFeeling::content, PetStage::grown, 0.2,
            100};
        const QImage image = dog.render();
        EXPECT_TRUE(near(image.pixelColor(27, 76), c.body)) << int(c.coat);
        EXPECT_TRUE(near(image.pixelColor(50, 80), c.light)) << int(c.coat);
        EXPECT_TRUE(near(image.pixelColor(14, 44), c.dark)) << int(c.coat);
    }
}

TEST(PetDrawingTest, ASickPetIsDimmedAndOnlyAHappyDogShowsItsTongue) {
    PetDrawing pet{PetKind::dog, {}, PetFeeling::content, PetStage::grown, 0.2, 100};
    const QColor well = at(pet, 27, 76);
    pet.feeling = PetFeeling::sick;
    const QColor sick = at(pet, 27, 76);
    EXPECT_LT(sick.hsvSaturationF(), well.hsvSaturationF() * 0.8);

    const QColor tongue(255, 122, 147);
    pet.feeling = PetFeeling::happy;
    EXPECT_TRUE(near(at(pet, 50, 64), tongue, 12)) << at(pet, 50, 64).name().toStdString();
    pet.kind = PetKind::cat;
    EXPECT_FALSE(near(at(pet, 50, 64), tongue, 40));
}

TEST(PetDrawingTest, ShapesTouchTheirRectangleWhereTheyShould) {
    const QRectF r(10, 20, 40, 30);
    const QRectF arch = petArc(r, true).boundingRect();
    EXPECT_NEAR(arch.top(), r.top(), 0.01);
    EXPECT_NEAR(arch.bottom(), r.bottom(), 0.01);
    const QRectF cup = petArc(r, false).boundingRect();
    EXPECT_NEAR(cup.top(), r.top(), 0.01);
    EXPECT_NEAR(cup.bottom(), r.bottom(), 0.01);
    const QPainterPath triangle = petTriangle(r);
    EXPECT_EQ(triangle.elementAt(0), QPointF(30, 20)); // the tip at the top centre
    EXPECT_TRUE(triangle.contains(QPointF(30, 45)));
}

TEST(PetDrawingTest, TheTailStaysInsideItsAreaThroughTheWholeSwing) {
    // A happy and a content pet at one time differ only in the tail's angle and the face, so
    // whatever differs away from the face lies inside the tail's area.
    for (PetKind kind : {PetKind::cat, PetKind::dog}) {
        for (PetStage stage : {PetStage::baby, PetStage::grown}) {
            for (double time : {0.1, 0.3, 0.52, 0.9, 1.2}) {
                SCOPED_TRACE(testing::Message() << qPrintable(caseName(kind)) << " stage " << static_cast<int>(stage)
                                                << " t=" << time);
                PetDrawing happy{kind, {}, PetFeeling::happy, stage, time, 200};
                PetDrawing content = happy;
                content.feeling = PetFeeling::content;
                const QImage a = happy.render(), b = content.render();
                const QRect tail = happy.tailArea().toAlignedRect();
                // The face: eyes, mouth and a dog's tongue, in the head's middle.
                const QRect face(60, 70, 80, 70);
                int tailPixels = 0;
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 200; ++x) {
                        if (a.pixel(x, y) == b.pixel(x, y) || face.contains(x, y))
                            continue;
                        EXPECT_TRUE(tail.contains(x, y)) << x << ',' << y;
                        ++tailPixels;
                    }
                EXPECT_GT(tailPixels, 0);
            }
        }
    }
}

TEST(PetDrawingTest, MotionCountsDevicePixelsOfEachPartAndABlinkAsAChange) {
    PetDrawing pet{PetKind::cat, {}, PetFeeling::content, PetStage::grown, 1.0, 100};
    PetDrawing later = pet;
    later.time = 1.0 + 1.0 / 60;
    const PetDrawing::Motion m = pet.motion(later, 1);
    EXPECT_GT(m.tail, 0);
    EXPECT_GT(m.body, 0);
    // Twice the pixels at 2×.
    EXPECT_NEAR(pet.motion(later, 2).tail, 2 * m.tail, 1e-9);
    // Asleep the tail is still.
    PetDrawing asleep = pet, asleepLater = later;
    asleep.feeling = asleepLater.feeling = PetFeeling::sleeping;
    EXPECT_EQ(asleep.motion(asleepLater, 1).tail, 0);
    // The eyes closing (a blink starts every 4.3 s) is a change however small the motion.
    PetDrawing open = pet, closed = pet;
    open.time = 4.29;
    closed.time = 4.31;
    EXPECT_TRUE(std::isinf(open.motionTo(closed, 1)));
    // Another look is another picture.
    PetDrawing dressed = later;
    dressed.look.accessory = PetAccessory::bow;
    EXPECT_TRUE(std::isinf(pet.motionTo(dressed, 1)));
    // The next visible change is the first frame that moved a pixel; a sleeping pet's tail has none.
    const double next = pet.nextVisibleChange(1, 1.0 / 60, 1);
    PetDrawing atNext = pet, before = pet;
    atNext.time = next;
    before.time = next - 1.0 / 60;
    EXPECT_GE(pet.motionTo(atNext, 1), 1);
    EXPECT_LT(pet.motionTo(before, 1), 1);
    EXPECT_EQ(asleep.nextVisibleChange(1, 1.0 / 60, 1, PetDrawing::Parts::tail), asleep.time + 1);
}

// The largest difference of any channel between two pictures of one size, inside `area`.
int largestDifference(const QImage& a, const QImage& b, const QRect& area) {
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

TEST(PetDrawingTest, TheTailLiesInsideItsBoundsAtEachTimeAndAWagStepChangesNothingOutsideThem) {
    for (PetKind kind : {PetKind::cat, PetKind::dog}) {
        for (double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << qPrintable(caseName(kind)) << ' ' << ratio << 'x');
            const PetDrawing body{kind, {}, PetFeeling::happy, PetStage::baby, 0.5, 130};
            auto tailAt = [&](double time) {
                PetDrawing d = body;
                d.time = time;
                return d;
            };
            // The tail alone at one time, and the rest of the pet (the same at both) over it.
            auto picture = [&](const PetDrawing& tail) {
                QImage image(QSize(130, 130) * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::transparent);
                QPainter p(&image);
                tail.paint(p, nullptr, PetDrawing::Parts::tail);
                body.paint(p, nullptr, PetDrawing::Parts::body);
                return image;
            };
            for (double t : {0.51, 0.6, 0.77, 1.3}) {
                const PetDrawing from = tailAt(t), to = tailAt(t + 1.0 / 60);
                const QRect swept = from.tailBounds().united(to.tailBounds()).toAlignedRect();
                EXPECT_TRUE(from.tailArea().toAlignedRect().contains(swept));
                const QImage a = picture(from), b = picture(to);
                int changed = 0;
                for (int y = 0; y < a.height(); ++y)
                    for (int x = 0; x < a.width(); ++x) {
                        if (a.pixel(x, y) == b.pixel(x, y))
                            continue;
                        ++changed;
                        EXPECT_TRUE(swept.contains(QPoint(int(x / ratio), int(y / ratio)))) << x << ',' << y;
                    }
                EXPECT_GT(changed, 0);
            }
        }
    }
}

// The tail drawn over a background and the rest of the pet laid from its kept picture: within two
// levels of 255 of drawing it all at once, at whole and part-pixel offsets, at 1x and 2x, the
// picture kept while the rest of the pet stays the same.
TEST(PetDrawingTest, ATailOverTheKeptBodyLooksAsTheWholePetDrawnAtOnce) {
    const struct Case {
        PetKind kind;
        PetFeeling feeling;
        PetAccessory accessory;
        double ratio;
        QPointF at;
    } cases[] = {{PetKind::cat, PetFeeling::happy, PetAccessory::none, 1, {20, 30}},
                 {PetKind::cat, PetFeeling::content, PetAccessory::bow, 2, {20.5, 30}},
                 {PetKind::dog, PetFeeling::happy, PetAccessory::scarf, 1, {20.5, 30.5}},
                 {PetKind::dog, PetFeeling::content, PetAccessory::none, 2, {19.25, 30.75}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << qPrintable(caseName(c.kind)) << ' ' << c.ratio << "x at " << c.at.x()
                                        << ',' << c.at.y());
        PetLook look;
        look.accessory = c.accessory;
        PetBodyLayer layer;
        for (double time : {0.4, 0.45, 0.7}) {
            const PetDrawing pet{c.kind, look, c.feeling, PetStage::baby, time, 110};
            auto canvas = [&] {
                QImage image(QSize(160, 160) * c.ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(c.ratio);
                image.fill(QColor(191, 227, 255));
                return image;
            };
            QImage whole = canvas(), layered = canvas();
            {
                QPainter w(&whole);
                w.translate(c.at);
                pet.paint(w);
                QPainter l(&layered);
                l.translate(c.at);
                layer.paintTail(l, pet, pet, QRectF(0, 0, 110, 110));
            }
            // Where edges of two parts meet over the tail, the picture rounds each pixel once
            // and laying it rounds again: two levels at most.
            EXPECT_LE(largestDifference(whole, layered, whole.rect()), 2);
            EXPECT_NE(whole, canvas());
        }
        // The body moved on: one picture per body, not per tail.
        EXPECT_EQ(layer.built(), 3);
        QImage scratch(QSize(160, 160) * c.ratio, QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(c.ratio);
        QPainter s(&scratch);
        s.translate(c.at);
        const PetDrawing body{c.kind, look, c.feeling, PetStage::baby, 0.7, 110};
        for (double tail : {0.71, 0.72, 0.73}) {
            PetDrawing pet = body;
            pet.time = tail;
            layer.paintTail(s, pet, body, QRectF(0, 0, 110, 110));
        }
        EXPECT_EQ(layer.built(), 3);
    }
}

// A tail laid from its kept picture is the tail drawn in place, pixel for pixel, over a varied
// background, at whole and part-pixel offsets, at 1x and 2x; laid band by band, one picture serves
// every band of a frame.
TEST(PetDrawingTest, ATailLaidFromItsPictureIsTheTailDrawnInPlace) {
    const struct Case {
        PetKind kind;
        PetFeeling feeling;
        double ratio;
        QPointF at;
    } cases[] = {{PetKind::cat, PetFeeling::happy, 1, {20, 30}},
                 {PetKind::cat, PetFeeling::sick, 2, {20.5, 30.25}},
                 {PetKind::cat, PetFeeling::content, 1.5, {19.75, 30.5}},
                 {PetKind::dog, PetFeeling::happy, 1, {20.5, 30.5}},
                 {PetKind::dog, PetFeeling::content, 2, {19.25, 30.75}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << qPrintable(caseName(c.kind)) << ' ' << c.ratio << "x at " << c.at.x()
                                        << ',' << c.at.y());
        TailPicture picture;
        int frames = 0;
        for (double time : {0.4, 0.43, 0.47, 1.1}) {
            const PetDrawing pet{c.kind, {}, c.feeling, PetStage::young, time, 130};
            auto canvas = [&] {
                QImage image(QSize(180, 180) * c.ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(c.ratio);
                QPainter p(&image);
                QLinearGradient sky(0, 0, 180, 180);
                sky.setColorAt(0, QColor(191, 227, 255));
                sky.setColorAt(1, QColor(40, 35, 80, 200));
                p.fillRect(QRectF(0, 0, 180, 180), sky);
                return image;
            };
            QImage drawn = canvas(), laid = canvas(), banded = canvas();
            {
                QPainter d(&drawn);
                d.translate(c.at);
                pet.paint(d, nullptr, PetDrawing::Parts::tail);
                QPainter l(&laid);
                l.translate(c.at);
                picture.lay(l, pet);
                QPainter b(&banded);
                b.translate(c.at);
                paintInBands(b, QRectF(0, 0, 130, 130), [&](const QRectF&) { picture.lay(b, pet); });
            }
            ++frames;
            EXPECT_NE(drawn, canvas());
            EXPECT_EQ(largestDifference(drawn, laid, drawn.rect()), 0);
            EXPECT_EQ(largestDifference(drawn, banded, drawn.rect()), 0);
            EXPECT_EQ(picture.built(), frames);
        }
    }
}

} // namespace
} // namespace vm::test
