// Which photos from the partner's machine are taken: only JPEG and PNG, at most 4096 px a side,
// decoded scaled to the size they are shown at; everything else is refused before decoding.

#include "state/image_bytes.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace vm {
namespace {

QByteArray encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// A small PNG with a text chunk after its header that claims a gigabyte it doesn't have.
QByteArray pngClaimingAGigabyte() {
    QByteArray bytes = encoded({16, 16}, "PNG");
    bytes.insert(8 + 25, QByteArray::fromHex("40000000") + "tEXt" + "date:create");
    return bytes;
}

TEST(PartnerPhoto, OnlyJpegAndPngUpTo4096PxASideAreTaken) {
    const QByteArray svg = QByteArrayLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><rect width='40' height='40'/></svg>");
    const QByteArray tiff = QByteArray::fromHex("49492a00080000000000"); // little-endian TIFF, no entries
    const struct {
        const char* name;
        QByteArray bytes;
        QSize decoded;       // empty: refused
        const char* reason;  // part of the refusal
    } cases[] = {
        {"small JPEG", encoded({64, 48}, "JPEG"), {64, 48}, ""},
        {"small PNG", encoded({64, 48}, "PNG"), {64, 48}, ""},
        {"JPEG larger than shown", encoded({1024, 768}, "JPEG"), {512, 384}, ""},
        {"PNG at the limit", encoded({4096, 64}, "PNG"), {512, 8}, ""},
        {"SVG", svg, {}, ""},
        {"TIFF", tiff, {}, ""},
        {"BMP", encoded({16, 16}, "BMP"), {}, "a bmp image, not JPEG or PNG"},
        {"PPM", encoded({16, 16}, "PPM"), {}, "not JPEG or PNG"},
        {"wide PNG", encoded({4097, 4}, "PNG"), {}, "4097 × 4 px, larger than 4096 px a side"},
        {"tall JPEG", encoded({8, 5000}, "JPEG"), {}, "8 × 5000 px"},
        {"5000 px PNG", encoded({5000, 2}, "PNG"), {}, "5000 × 2 px, larger than 4096"},
        {"PNG claiming a gigabyte", pngClaimingAGigabyte(), {}, "claim more bytes than it has"},
        {"no image", QByteArrayLiteral("not a picture"), {}, "not an image"},
        {"nothing", QByteArray(), {}, "not an image"},
    };
    for (const auto& c : cases) {
        const PartnerPhoto photo = decodePartnerPhoto(c.bytes);
        if (c.decoded.isEmpty()) {
            EXPECT_TRUE(photo.image.isNull()) << c.name;
            EXPECT_FALSE(photo.refusal.isEmpty()) << c.name;
            EXPECT_TRUE(photo.refusal.contains(QString::fromUtf8(c.reason))) << c.name << ": " << photo.refusal.toStdString();
        } else {
            EXPECT_EQ(photo.image.size(), c.decoded) << c.name << ": " << photo.refusal.toStdString();
            EXPECT_TRUE(photo.refusal.isEmpty()) << c.name;
        }
    }
}

// Our own photo goes through the general decoder; a lying PNG never reaches libpng there either.
TEST(DecodeImage, APngWhoseChunksClaimMoreThanItHoldsIsNoImage) {
    EXPECT_FALSE(decodeImage(encoded({16, 16}, "PNG")).isNull());
    EXPECT_TRUE(decodeImage(pngClaimingAGigabyte()).isNull());
}

} // namespace
} // namespace vm
