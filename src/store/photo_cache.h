#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

namespace vm {

// The one failure of turning a picked file into the shared photo.
class PhotoError : public Error {
public:
    enum Code { unreadable = 0 }; // the file is no usable image (or too large to decode safely)
    static constexpr const char* domainName = "VelmarinPhoto";
    explicit PhotoError(Code code = unreadable);
};

// The two shared photos as files ("mine.jpg", "partner.jpg" in `directory`), and the conversion
// of a picked image into the small square JPEG that is shared.
class PhotoCache {
public:
    static constexpr int thumbnailLimit = 2048; // longest side decoded from a picked image
    static constexpr int sharedLimit = 512;     // side of the shared square, at most

    explicit PhotoCache(QString directory) : directory_(std::move(directory)) {}

    // $XDG_DATA_HOME/Velmarin/Photos (~/.local/share/Velmarin/Photos by default).
    static QString defaultFolder();

    const QString& directory() const { return directory_; }
    // The partner's file or "mine.jpg".
    QString filePath(bool partner) const;

    // Writes the bytes as the partner's photo or as "mine.jpg", creating the folder when needed.
    // Atomic: a reader sees the old file or the new one, and a failed write keeps the old one.
    // Throws FileError.
    void save(const QByteArray& data, bool partner) const;

    // The shared JPEG made from the image file at `from`: orientation applied, decoded at most
    // thumbnailLimit on its longer side, cut to a square (centred across, a quarter of the spare
    // height above), at most sharedLimit square, sRGB, encoded at `quality` (0 to 1).
    // Throws PhotoError(unreadable) for anything it cannot turn into that JPEG.
    static QByteArray jpeg(const QString& from, double quality);

    // The steps of jpeg() on sizes, for callers and tests: the decoded size of an image of
    // `size` and the square cut from an upright image of `size`.
    static QSize thumbnailSize(QSize size);
    static QRect squareCrop(QSize size);

private:
    QString directory_;
};

} // namespace vm
