// SPDX-License-Identifier: GPL-3.0-or-later
// The bitmap writer: format of the file and what a failed save leaves behind.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <string>

#include "core/data/failure.h"
#include "render/bmp_file.h"
#include "render/image_canvas.h"

namespace nalvi {
namespace {

std::uint32_t u32(const QByteArray& b, int at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
std::uint16_t u16(const QByteArray& b, int at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

QByteArray read_all(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}
void write_all(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(Bitmap, IsA24BitBottomUpWindowsBitmap) {
  // 3 pixels wide: rows of 9 bytes padded to 12.
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(Qt::white);
  img.setPixel(0, 0, qRgb(255, 0, 0));  // top-left red
  img.setPixel(2, 1, qRgb(0, 0, 255));  // bottom-right blue
  const QByteArray b = bmp_bytes(img);
  ASSERT_EQ(b.size(), 54 + 2 * 12);
  EXPECT_EQ(b.left(2), QByteArray("BM"));
  EXPECT_EQ(u32(b, 2), 78u);   // file size
  EXPECT_EQ(u32(b, 10), 54u);  // pixel data offset
  EXPECT_EQ(u32(b, 14), 40u);  // BITMAPINFOHEADER
  EXPECT_EQ(u32(b, 18), 3u);
  EXPECT_EQ(u32(b, 22), 2u);  // positive height: bottom-up rows
  EXPECT_EQ(u16(b, 26), 1);
  EXPECT_EQ(u16(b, 28), 24);
  EXPECT_EQ(u32(b, 30), 0u);  // BI_RGB, uncompressed
  EXPECT_EQ(u32(b, 34), 24u);
  // First stored row is the bottom one: blue at its end, in B, G, R order.
  EXPECT_EQ(b.mid(54, 12), QByteArray::fromHex("ffffffffffffff0000000000"));
  EXPECT_EQ(b.mid(66, 12), QByteArray::fromHex("0000ffffffffffffff000000"));

  // And Qt reads it back as the same picture.
  QImage back;
  ASSERT_TRUE(back.loadFromData(b, "BMP"));
  EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), img);
}

TEST(Bitmap, SavesAtExactlyThePathAndReplacesAnEarlierFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("grafico");  // no extension added
  write_all(path, "older file");
  ImageCanvas canvas(569, 385);
  save_bmp(canvas.Image(), path);
  const QByteArray saved = read_all(path);
  EXPECT_EQ(saved, bmp_bytes(canvas.Image()));
  EXPECT_EQ(u32(saved, 18), 569u);
  EXPECT_EQ(u32(saved, 22), 385u);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"grafico"});  // no temp file left
}

// Saves that really fail, also for root: a failure names the path in Spanish
// and never touches an earlier file of that name.
TEST(Bitmap, FailedSaveKeepsTheEarlierFile) {
  QTemporaryDir dir;
  write_all(dir.filePath("archivo"), "not a folder");
  // The longest name the file system allows: the temporary file beside it
  // (name plus a suffix) cannot be created, so the rename never happens.
  const QString longest = dir.filePath(QString(255, QChar('a')));
  write_all(longest, "earlier picture");
  struct Case {
    QString path;
    const char* reason;
  };
  const std::string missing = "la carpeta «" + dir.filePath("no-existe").toStdString() + "» no existe";
  const Case cases[] = {
      {dir.filePath("archivo/grafico.bmp"), "la ruta de la carpeta no es una carpeta"},
      {dir.filePath("no-existe/grafico.bmp"), missing.c_str()},
      {dir.path(), "ya existe una carpeta con ese nombre"},
      {longest, "nombre no válido o demasiado largo"},
  };
  ImageCanvas canvas(20, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    try {
      save_bmp(canvas.Image(), c.path);
      ADD_FAILURE() << "saved";
    } catch (const Failure& f) {
      const std::string text = f.description();
      EXPECT_EQ(text.rfind("No se pudo guardar la imagen en «" + c.path.toStdString() + "»: ", 0), 0u) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
  }
  EXPECT_EQ(read_all(longest), QByteArray("earlier picture"));
  EXPECT_EQ(read_all(dir.filePath("archivo")), QByteArray("not a folder"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

}  // namespace
}  // namespace nalvi
