#pragma once

#include <QByteArray>
#include <QImage>

namespace vm {

// Decodes image bytes (orientation applied, with an allocation limit); a null image when the
// bytes are no image.
QImage decodeImage(const QByteArray& bytes);

} // namespace vm
