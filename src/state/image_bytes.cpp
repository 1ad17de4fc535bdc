#include "state/image_bytes.h"

#include <QBuffer>
#include <QImageReader>

namespace vm {

QImage decodeImage(const QByteArray& bytes) {
    if (bytes.isEmpty())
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

} // namespace vm
