/*
 * Feeds PhotoCache::jpeg with generated pictures that are green exactly where the square should be
 * cut and red elsewhere, so a wrong crop or rotation shows up as red in a corner. The marking uses
 * PhotoCache's own geometry functions, which a separate test pins with literal numbers. Other
 * helpers build files with a rotation flag or with false sizes in their headers. The save tests
 * write to a temporary folder and check names, contents and errors.
 */
#include "store/photo_cache.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>
#include <QtEndian>

namespace vm {
namespace {

// The two colours differ by 220 in red and 200 in green, far more than the tolerance of near().
const QColor kInside(0, 200, 0);
const QColor kOutside(220, 0, 0);

// An upright picture that is kInside exactly where the shared square must be cut from (in its
// decoded thumbnail's grid), kOutside everywhere else.
QImage uprightMarked(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(kOutside);
    const QSize thumb = PhotoCache::thumbnailSize(size);
    const QRect crop = PhotoCache::squareCrop(thumb);
    // Scales the crop from the thumbnail's grid back to the full picture. For 4000 x 3000 the
    // thumbnail is 2048 x 1536 and the factor 1.953125, so a crop at x 256 with side 1536 is
    // painted at x 500 with side 3000.
    const double sx = double(size.width()) / thumb.width(), sy = double(size.height()) / thumb.height();
    // The painter is a temporary, so it has finished with the image before the image is returned.
    QPainter(&img).fillRect(QRectF(crop.x() * sx, crop.y() * sy, crop.width() * sx, crop.height() * sy), kInside);
    return img;
}

QByteArray encode(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, 95);
    return bytes;
}

// A JPEG whose EXIF orientation says "rotate 90° clockwise to show".
QByteArray withOrientation6(QByteArray jpeg) {
    // The lengths are given explicitly because these bytes contain zeros, at which a plain literal
    // would be cut off.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                            // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12); // Orientation, SHORT, 1, 6
    tiff += QByteArray(4, '\0');                                 // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    // The length counts its own two bytes but not the marker: a payload of 6 + 8 + 2 + 12 + 4 = 32
    // bytes gives 34.
    const quint16 len = qToBigEndian<quint16>(quint16(payload.size() + 2));
    app1 += QByteArray(reinterpret_cast<const char*>(&len), 2) + payload;
    return jpeg.insert(2, app1); // right after the start-of-image marker
}

// Allows a difference below 40 per channel, since scaling and JPEG compression shift colours
// slightly.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

class PhotoCacheTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.path() + u'/' + name;
        QFile f(path);
        // Not ASSERT_TRUE, which cannot be used in a function that returns a value. The file is
        // closed on return, so the bytes are on disk when the path is used.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

// The longer edge is reduced to 2048 and smaller pictures are not enlarged. The square takes the
// full short edge. In a wide picture it is centred: (2048 - 1536) / 2 = 256. In a tall one it sits
// a quarter of the way down the spare height: (2048 - 1536) / 4 = 128, and for 200 x 303 it is 103
// / 4, cut to 25.
TEST(PhotoCacheGeometry, ThumbnailAndSquare) {
    struct Case {
        QSize image, thumb;
        QRect square;
    } cases[] = {
        {{4000, 3000}, {2048, 1536}, {256, 0, 1536, 1536}},
        {{3000, 4000}, {1536, 2048}, {0, 128, 1536, 1536}},
        {{300, 200}, {300, 200}, {50, 0, 200, 200}},
        {{301, 200}, {301, 200}, {50, 0, 200, 200}},
        {{200, 303}, {200, 303}, {0, 25, 200, 200}},
        {{2048, 10}, {2048, 10}, {1019, 0, 10, 10}},
        {{9000, 3}, {2048, 1}, {1023, 0, 1, 1}}, // never scaled to nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhotoCache::thumbnailSize(c.image), c.thumb) << c.image.width() << "x" << c.image.height();
        EXPECT_EQ(PhotoCache::squareCrop(c.thumb), c.square) << c.image.width() << "x" << c.image.height();
    }
}

TEST_F(PhotoCacheTest, PickedImageBecomesUprightSquareJpeg) {
    // The flagged row would fail if the flag were ignored: stored sideways, green covers columns
    // 25 to 224, while a centred cut of the 303 columns takes 51 to 250 and gets red on the right.
    const QImage portrait = uprightMarked({200, 303});
    struct Case {
        const char* what;
        QByteArray file;
        int side;
    } cases[] = {
        {"large landscape jpeg", encode(uprightMarked({4000, 3000}), "JPG"), 512},
        {"large portrait png", encode(uprightMarked({1200, 1600}), "PNG"), 512},
        {"small landscape png", encode(uprightMarked({301, 200}), "PNG"), 200},
        {"small portrait png", encode(portrait, "PNG"), 200},
        // Stored turned a quarter to the left, with the flag that turns it back.
        {"jpeg with orientation flag",
         withOrientation6(encode(portrait.transformed(QTransform().rotate(-90)), "JPG")), 200},
    };
    for (const Case& c : cases) {
        // The file name has no extension, so the format has to be recognised from the content.
        const QByteArray out = PhotoCache::jpeg(write("picked", c.file), 0.8);
        ASSERT_TRUE(out.startsWith("\xff\xd8")) << c.what;
        const QImage img = QImage::fromData(out, "JPG");
        ASSERT_EQ(img.size(), QSize(c.side, c.side)) << c.what;
        EXPECT_EQ(img.colorSpace(), QColorSpace(QColorSpace::SRgb)) << c.what;
        // Mirrors the 3 at the other edge: the last index is side - 1, so both samples lie three
        // pixels in, away from blending at the border.
        const int e = c.side - 4;
        for (QPoint p : {QPoint(3, 3), QPoint(e, 3), QPoint(3, e), QPoint(e, e), QPoint(c.side / 2, c.side / 2)})
            EXPECT_TRUE(near(img.pixelColor(p), kInside)) << c.what << " at " << p.x() << "," << p.y();
    }
}

TEST_F(PhotoCacheTest, QualityIsTheCallers) {
    const QString path = write("picked.png", encode(uprightMarked({600, 600}), "PNG"));
    // Compares the sizes with each other, as exact byte counts depend on the encoder.
    EXPECT_LT(PhotoCache::jpeg(path, 0.1).size(), PhotoCache::jpeg(path, 1.0).size());
}

// A PNG that only declares its size: signature and header chunk, no pixel data.
QByteArray pngHeader(quint32 width, quint32 height) {
    // The chunk's checksum covers its type letters and its data, so both are gathered in one
    // array.
    QByteArray ihdr("IHDR");
    const quint32 w = qToBigEndian(width), h = qToBigEndian(height);
    ihdr += QByteArray(reinterpret_cast<const char*>(&w), 4) + QByteArray(reinterpret_cast<const char*>(&h), 4);
    ihdr += QByteArray("\x08\x06\0\0\0", 5); // 8-bit RGBA
    const quint32 crc = qToBigEndian(quint32(~[&] {
        quint32 c = 0xffffffffu;
        for (char byte : ihdr) {
            // The cast keeps a byte above 127 from being sign-extended into the upper bits where
            // char is signed.
            c ^= quint8(byte);
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, which
            // applies the polynomial without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c;
    }()));
    // The length leaves out the four type letters: 4 + 4 + 5 = 13.
    const quint32 len = qToBigEndian(quint32(13));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(reinterpret_cast<const char*>(&len), 4) + ihdr +
           QByteArray(reinterpret_cast<const char*>(&crc), 4);
}

// A real small JPEG whose frame header claims `side` x `side` pixels.
QByteArray jpegClaiming(quint16 side) {
    QByteArray jpeg = encode(uprightMarked({64, 64}), "JPG");
    // After the two marker bytes come two for the length and one for the sample precision, so the
    // height starts at offset 5 and the width at 7.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    const quint16 big = qToBigEndian(side);
    jpeg.replace(sof + 5, 2, QByteArray(reinterpret_cast<const char*>(&big), 2));
    jpeg.replace(sof + 7, 2, QByteArray(reinterpret_cast<const char*>(&big), 2));
    return jpeg;
}

TEST_F(PhotoCacheTest, AnythingButAUsableImageIsUnreadable) {
    // The files are written while the table is built. The declared PNG would need 100000 x 100000
    // x 4 bytes, about 40 GB, so it has to be refused without allocating the picture. The claimed
    // 65000 still fits the 16-bit fields of a JPEG.
    struct Case {
        const char* what;
        QString path;
    } cases[] = {
        {"text file", write("notes.txt", "just some words, not an image\n")},
        {"empty file", write("empty.jpg", "")},
        {"missing file", dir.path() + "/nothing-here.jpg"},
        {"folder", dir.path()},
        {"png declaring 100000 x 100000", write("bomb.png", pngHeader(100000, 100000))},
        {"jpeg declaring 65000 x 65000", write("bomb.jpg", jpegClaiming(65000))},
    };
    for (const Case& c : cases) {
        try {
            PhotoCache::jpeg(c.path, 0.8);
            ADD_FAILURE() << c.what << " gave a photo";
        } catch (const PhotoError& e) {
            EXPECT_EQ(e.code(), PhotoError::unreadable) << c.what;
        }
    }
}

TEST_F(PhotoCacheTest, SaveCreatesTheFolderAndReplacesFilesWhole) {
    // None of the three folder levels below the temporary one exists yet; the first save has to
    // create them.
    const PhotoCache cache(dir.path() + "/a/b/Photos");
    cache.save("mine-1", false);
    // Saved between the two others to show that true and false select separate files that do not
    // disturb each other.
    cache.save("partner-1", true);
    cache.save("mine-2", false);
    QFile mine(dir.path() + "/a/b/Photos/mine.jpg"), partner(dir.path() + "/a/b/Photos/partner.jpg");
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly) && partner.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine-2");
    EXPECT_EQ(partner.readAll(), "partner-1");
    EXPECT_EQ(cache.filePath(true), partner.fileName());
    // The exact listing also shows that no temporary file stays behind.
    EXPECT_EQ(QDir(cache.directory()).entryList(QDir::Files), QStringList({"mine.jpg", "partner.jpg"}));
}

TEST_F(PhotoCacheTest, SaveFailureThrowsAFileError) {
    write("occupied", "a file where the folder should be");
    const PhotoCache blocked(dir.path() + "/occupied/Photos");
    EXPECT_THROW(blocked.save("x", false), FileError);

    const PhotoCache cache(dir.path());
    QDir(dir.path()).mkdir("partner.jpg"); // the target name is taken by a folder
    EXPECT_THROW(cache.save("x", true), FileError);
    // The failed save of the partner's photo does not affect this one. It also creates the
    // mine.jpg that the next line uses as a folder, which must fail as well.
    cache.save("kept", false);
    EXPECT_THROW(PhotoCache(dir.path() + "/mine.jpg").save("x", false), FileError);
}

} // namespace
} // namespace vm
