#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace vm {

// Decodes image bytes (orientation applied, with an allocation limit); a null image when the
// bytes are no image.
QImage decodeImage(const QByteArray& bytes);

// A photo from the partner's machine: only JPEG or PNG (what the app sends), at most `largestSide`
// pixels a side, decoded scaled down to fit `shown` (the largest size any view draws it at).
// Anything else is refused before decoding, with the reason; safe on any thread.
struct PartnerPhoto {
    QImage image;   // null when refused
    QString refusal;
    static constexpr int largestSide = 4096;
    static constexpr QSize shown{512, 512};
};
PartnerPhoto decodePartnerPhoto(const QByteArray& bytes, QSize shown = PartnerPhoto::shown);

} // namespace vm
