// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>

namespace nalvi {

// Writes `image` as a 24-bit uncompressed Windows bitmap at exactly `path`
// (no extension added), through write_output_file: only a new name or a
// regular file that is not a data file read, replaced only when complete.
// Throws Failure with a Spanish description on any error. The name is
// encoded as the file system does.
void save_bmp(const QImage& image, const QString& path);

// The bytes of that bitmap.
QByteArray bmp_bytes(const QImage& image);

}  // namespace nalvi
