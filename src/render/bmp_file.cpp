#include "render/bmp_file.h"

#include <QFileInfo>
#include <QSaveFile>

#include "core/data/failure.h"

namespace nalvi {
namespace {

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
  const int row_bytes = (w * 3 + 3) & ~3;
  const qint64 pixel_bytes = static_cast<qint64>(row_bytes) * h;
  QByteArray b;
  b.reserve(static_cast<int>(54 + pixel_bytes));
  // BITMAPFILEHEADER
  b.append("BM", 2);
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
  for (int y = h - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      b.append(static_cast<char>(qBlue(line[x])));
      b.append(static_cast<char>(qGreen(line[x])));
      b.append(static_cast<char>(qRed(line[x])));
    }
    for (int p = w * 3; p < row_bytes; ++p) b.append('\0');
  }
  return b;
}

namespace {

// Why a bitmap could not be saved, in the user's words. Qt's errorString()
// is English and platform-worded, so the reason is worked out here instead.
enum class Stage { Open, Write, Commit };

std::string save_reason(const QSaveFile& file, const QString& path, Stage stage) {
  const QFileInfo target(path);
  const QFileInfo folder(target.absolutePath());
  if (target.fileName().isEmpty()) return "falta el nombre del archivo";
  if (!folder.exists()) return "la carpeta no existe";
  if (!folder.isDir()) return "la ruta de la carpeta no es una carpeta";
  if (target.isDir()) return "ya existe una carpeta con ese nombre";
  if (!folder.isWritable()) return "no tiene permiso para escribir en la carpeta";
  if (target.exists() && !target.isWritable()) return "el archivo existente es de solo lectura";
  if (file.error() == QFileDevice::ResourceError) return "no queda espacio en el disco";
  switch (stage) {
    case Stage::Open:
      return "no se pudo crear el archivo (nombre no válido o demasiado largo)";
    case Stage::Write:
      return "no se pudo escribir el archivo";
    case Stage::Commit:
      break;
  }
  return "no se pudo terminar el archivo con ese nombre (nombre no válido o demasiado largo, o disco lleno)";
}

}  // namespace

void save_bmp(const QImage& image, const QString& path) { save_file_bytes(bmp_bytes(image), path); }

void save_file_bytes(const QByteArray& bytes, const QString& path) {
  QSaveFile file(path);
  // QSaveFile writes a temporary file in the target's folder and renames it
  // over the target only on commit(), so an earlier file of that name survives
  // any failure.
  const auto fail = [&](Stage stage) {
    const std::string reason = save_reason(file, path, stage);
    file.cancelWriting();
    throw Failure("No se pudo guardar la imagen en «" + path.toStdString() + "»: " + reason + ".");
  };
  if (path.isEmpty() || !file.open(QIODevice::WriteOnly)) fail(Stage::Open);
  if (file.write(bytes) != bytes.size()) fail(Stage::Write);
  if (!file.commit()) fail(Stage::Commit);
}

}  // namespace nalvi
