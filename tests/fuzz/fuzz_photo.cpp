// Decoding the partner's photo: any bytes give an image or none, within the decoder's
// allocation limit.

#include "state/image_bytes.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The image format plugins are found through the application.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QImage image = vm::decodeImage(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!image.isNull() && qint64(image.width()) * image.height() > qint64(8192) * 8192)
        std::abort();
    return 0;
}
