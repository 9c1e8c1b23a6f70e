// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/bmp_file.h"

#include <QFile>

#include "core/data/output_file.h"

namespace nalvi {
namespace {

// Little-endian writers: put16 keeps the low two bytes of v, put32 the low four.
void put16(QByteArray& b, int v) {
  b.append(static_cast<char>(v & 0xff));
  b.append(static_cast<char>((v >> 8) & 0xff));
}
void put32(QByteArray& b, qint64 v) {
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

QByteArray bmp_bytes(const QImage& source) {
  const QImage img = source.convertToFormat(QImage::Format_RGB32);
  const int w = img.width(), h = img.height();
  // Each 24-bit row is padded to a multiple of four bytes; a width of 5 gives 15 bytes, rounded up
  // to 16.
  const int row_bytes = (w * 3 + 3) & ~3;
  const qint64 pixel_bytes = static_cast<qint64>(row_bytes) * h;
  QByteArray b;
  b.reserve(static_cast<int>(54 + pixel_bytes));
  // BITMAPFILEHEADER
  b.append("BM", 2);
  // The file size is the 54 header bytes (14 file header plus 40 info header) plus the pixel data;
  // the same 54 is the pixel data offset.
  put32(b, 54 + pixel_bytes);
  put32(b, 0);
  put32(b, 54);
  // BITMAPINFOHEADER: bottom-up rows, 24 bits, no compression, 96 dpi.
  put32(b, 40);
  put32(b, w);
  put32(b, h);
  put16(b, 1);
  put16(b, 24);
  put32(b, 0);
  put32(b, pixel_bytes);
  put32(b, 3780);
  put32(b, 3780);
  put32(b, 0);
  put32(b, 0);
  // Pixel rows written in place: appending byte by byte costs a check per byte.
  const qsizetype header = b.size();
  // The zero fill leaves each row's padding bytes at zero.
  b.resize(header + static_cast<qsizetype>(pixel_bytes), '\0');
  char* out = b.data() + header;
  // A positive height in the header means bottom-up storage, so the last image row is written
  // first, and each pixel is stored blue, green, red.
  for (int y = h - 1; y >= 0; --y, out += row_bytes) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      out[3 * x] = static_cast<char>(qBlue(line[x]));
      out[3 * x + 1] = static_cast<char>(qGreen(line[x]));
      out[3 * x + 2] = static_cast<char>(qRed(line[x]));
    }
  }
  return b;
}

void save_bmp(const QImage& image, const QString& path) {
  const QByteArray bytes = bmp_bytes(image);
  write_output_file(QFile::encodeName(path).toStdString(),
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), "la imagen");
}

}  // namespace nalvi
