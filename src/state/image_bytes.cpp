#include "state/image_bytes.h"

#include <QBuffer>
#include <QImageReader>

namespace vm {

namespace {

// libpng allocates a chunk's declared length before reading it, so a few bytes claiming a
// gigabyte cost a gigabyte. A PNG whose chunks claim more than the bytes hold is refused first.
bool pngChunksFit(const QByteArray& bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature))
        return true;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype at = signature.size();
    while (bytes.size() - at >= 12) {
        const quint64 length = (quint64(p[at]) << 24) | (quint64(p[at + 1]) << 16) | (quint64(p[at + 2]) << 8) | p[at + 3];
        if (length + 12 > quint64(bytes.size() - at))
            return false;
        if (bytes.mid(at + 4, 4) == "IEND")
            return true;
        at += qsizetype(length) + 12;
    }
    return true;
}

} // namespace

QImage decodeImage(const QByteArray& bytes) {
    if (bytes.isEmpty() || !pngChunksFit(bytes))
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // A shared photo is at most 512 x 512; anything that needs far more memory is refused.
    if (reader.size().isValid() &&
        qint64(reader.size().width()) * reader.size().height() > qint64(8192) * 8192)
        return {};
    return reader.read();
}

PartnerPhoto decodePartnerPhoto(const QByteArray& bytes, QSize shown) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format from the bytes alone (no name to go by), and only the two the app sends.
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png")
        return {{}, format.isEmpty() ? QStringLiteral("not an image")
                                     : QStringLiteral("a %1 image, not JPEG or PNG").arg(QString::fromLatin1(format))};
    if (!pngChunksFit(bytes))
        return {{}, QStringLiteral("a PNG whose chunks claim more bytes than it has")};
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {{}, QStringLiteral("an image without a size")};
    if (size.width() > PartnerPhoto::largestSide || size.height() > PartnerPhoto::largestSide)
        return {{}, QStringLiteral("%1 × %2 px, larger than %3 px a side")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(PartnerPhoto::largestSide)};
    reader.setAutoTransform(true);
    // Decoded no larger than it is shown (a JPEG decoder scales as it decodes, far faster).
    if (size.width() > shown.width() || size.height() > shown.height())
        reader.setScaledSize(size.scaled(shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {{}, QStringLiteral("unreadable: ") + reader.errorString()};
    return {std::move(image), {}};
}

} // namespace vm
