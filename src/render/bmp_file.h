#pragma once

#include <QImage>
#include <QString>

namespace nalvi {

// Writes `image` as a 24-bit uncompressed Windows bitmap at exactly `path`
// (no extension added). The file is written beside the target and then renamed
// over it, so a failed save never destroys an earlier file of that name.
// Throws Failure with a Spanish description on any error.
void save_bmp(const QImage& image, const QString& path);

// Writes an encoded picture (bitmap, PNG, SVG) at exactly `path` the same
// safe way, with the same failure texts.
void save_file_bytes(const QByteArray& bytes, const QString& path);

// The bytes of that bitmap.
QByteArray bmp_bytes(const QImage& image);

}  // namespace nalvi
