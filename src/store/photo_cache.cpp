/*
 * Turns a picked image file into a small square JPEG, and stores photo bytes under one of two
 * fixed names in a folder. jpeg() reads the stored size, decodes at a reduced scale, crops,
 * converts to sRGB, shrinks and encodes, with thumbnailSize() and squareCrop() doing the
 * arithmetic. It writes no file itself; save() takes bytes as given and does not check that they
 * are an image.
 */
#include "store/photo_cache.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>

namespace vm {
namespace {

// Cap on the image buffer a decoder may allocate, in megabytes (Qt's own default may be lower,
// never disabled). A file needing more (a decompression bomb, an enormous panorama that the
// decoder cannot scale while reading) is unreadable rather than a crash.
constexpr int kAllocationLimitMb = 256;

QString describe(PhotoError::Code) { return QStringLiteral("The picked file is not a usable image."); }

} // namespace

PhotoError::PhotoError(Code code) : Error(QString::fromLatin1(domainName), code, describe(code)) {}

QString PhotoCache::defaultFolder() {
    static const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velmarin/Photos");
    return folder;
}

QString PhotoCache::filePath(bool partner) const {
    return directory_ + (partner ? QStringLiteral("/partner.jpg") : QStringLiteral("/mine.jpg"));
}

void PhotoCache::save(const QByteArray& data, bool partner) const {
    if (!QDir().mkpath(directory_))
        throw FileError(errno, QStringLiteral("Could not create the folder %1").arg(directory_));
    QSaveFile file(filePath(partner));
    // The tests run left to right, so commit() is reached only after a full write. Without a
    // commit QSaveFile drops its temporary file and the old photo stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw FileError(file.error(), QStringLiteral("Could not write %1: %2").arg(file.fileName(), file.errorString()));
}

QSize PhotoCache::thumbnailSize(QSize size) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= thumbnailLimit)
        return size;
    // 4000x3000 becomes 2048x1536. A very thin image would round to nothing, 10000x1 to 2048x0, so
    // each side is raised to at least 1.
    return size.scaled(thumbnailLimit, thumbnailLimit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QRect PhotoCache::squareCrop(QSize size) {
    const int side = std::min(size.width(), size.height());
    // At least one offset is 0. For 1536x2048 the side is 1536, x is 0 and y is 512 / 4 = 128,
    // which keeps more of the top than of the bottom.
    return QRect((size.width() - side) / 2, (size.height() - side) / 4, side, side);
}

QByteArray PhotoCache::jpeg(const QString& from, double quality) {
    // The limit is process-wide in Qt; it also guards every other decode of outside images.
    if (QImageReader::allocationLimit() == 0 || QImageReader::allocationLimit() > kAllocationLimitMb)
        QImageReader::setAllocationLimit(kAllocationLimitMb);

    QImageReader reader(from);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    const QSize stored = reader.size(); // before orientation, as the decoder scales it
    if (!stored.isValid() || stored.isEmpty())
        throw PhotoError(PhotoError::unreadable);
    // The limit is on the longer side, so it holds equally if orientation later swaps width and
    // height.
    const QSize decoded = thumbnailSize(stored);
    // Must be set before read(), so that a decoder able to scale while reading need not build the
    // full image.
    if (decoded != stored)
        reader.setScaledSize(decoded);
    QImage image = reader.read();
    if (image.isNull())
        throw PhotoError(PhotoError::unreadable);

    // Uses the size of the image as read, not `decoded`, whose sides are swapped when orientation
    // makes a quarter turn.
    const QRect square = squareCrop(image.size());
    const int out = std::min(square.width(), sharedLimit);
    QImage shared = image.copy(square).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (shared.isNull())
        throw PhotoError(PhotoError::unreadable);
    if (shared.colorSpace().isValid() && shared.colorSpace() != QColorSpace(QColorSpace::SRgb))
        shared.convertToColorSpace(QColorSpace::SRgb);
    if (out != square.width())
        shared = shared.scaled(out, out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // For an image without a colour profile this only adds the tag: its pixels are taken to be
    // sRGB already.
    shared.setColorSpace(QColorSpace::SRgb);
    if (shared.isNull())
        throw PhotoError(PhotoError::unreadable);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // 0.8 becomes 80; a quality outside 0 to 1, such as 1.5, is held to the nearest end.
    writer.setQuality(std::clamp(static_cast<int>(std::lround(quality * 100.0)), 0, 100));
    if (!writer.write(shared))
        throw PhotoError(PhotoError::unreadable);
    return bytes;
}

} // namespace vm
