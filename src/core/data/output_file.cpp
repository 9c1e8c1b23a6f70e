// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/data/failure.h"
#include "core/data/readable_text.h"

namespace nalvi {
namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

std::mutex& inputs_mutex() {
  static std::mutex m;
  return m;
}
std::set<Identity>& inputs() {
  static std::set<Identity> s;
  return s;
}

bool is_protected(const struct stat& st) {
  const std::lock_guard<std::mutex> lock(inputs_mutex());
  return inputs().count({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}) != 0;
}

// The folder part of a path ("." for a bare name, "/" for the root).
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string quote(const std::string& path) { return "«" + readable_text(path) + "»"; }

class SaveError {
 public:
  SaveError(const std::string& path, const std::string& what) : path_(path), what_(what) {}
  [[noreturn]] void raise(const std::string& reason) const {
    throw Failure("No se pudo guardar " + what_ + " en " + quote(path_) + ": " + reason + ".");
  }

 private:
  const std::string& path_;
  const std::string& what_;
};

// Where the bytes go and whether a file is there already.
struct Target {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
};

// Follows symbolic links (at most 40, as the kernel does) and applies every
// refusal; the folder of the final name must exist.
Target resolve(const std::string& path, const SaveError& error) {
  if (path.empty()) error.raise("falta el nombre del archivo");
  Target t;
  t.path = path;
  int hops = 0;
  std::string link_text;
  struct stat st {};
  for (;;) {
    if (::lstat(t.path.c_str(), &st) != 0) {
      if (errno == ENOENT) break;
      if (errno == ENOTDIR) error.raise("la ruta de la carpeta no es una carpeta");
      if (errno == ENAMETOOLONG) error.raise("no se pudo crear el archivo (nombre no válido o demasiado largo)");
      error.raise(io_error_reason(errno));
    }
    if (!S_ISLNK(st.st_mode)) {
      t.exists = true;
      break;
    }
    if (++hops > 40) error.raise("demasiados enlaces simbólicos encadenados");
    char buffer[4096];
    const ssize_t n = ::readlink(t.path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) error.raise("no se pudo leer el enlace simbólico");
    link_text.assign(buffer, static_cast<std::size_t>(n));
    t.path = link_text.front() == '/' ? link_text : folder_of(t.path) + "/" + link_text;
  }

  const std::string folder = folder_of(t.path);
  struct stat fst {};
  if (::stat(folder.c_str(), &fst) != 0) {
    const int e = errno;
    const std::string missing =
        e == ENOENT ? "la carpeta " + quote(folder) + " no existe"
                    : (e == ENOTDIR ? std::string("la ruta de la carpeta no es una carpeta") : io_error_reason(e));
    if (hops > 0 && e == ENOENT) {
      error.raise("el enlace simbólico apunta a " + quote(link_text) + ", y " + missing);
    }
    error.raise(missing);
  }
  if (!S_ISDIR(fst.st_mode)) error.raise("la ruta de la carpeta no es una carpeta");

  if (t.exists) {
    if (S_ISDIR(st.st_mode)) error.raise("ya existe una carpeta con ese nombre");
    if (!S_ISREG(st.st_mode)) {
      error.raise("no es un archivo normal sino un dispositivo, una tubería o un socket, y no se reemplaza");
    }
    if (is_protected(st)) error.raise("es el archivo de datos leído; elija otro nombre para no perder los datos");
    if (::access(t.path.c_str(), W_OK) != 0 && errno == EACCES) {
      error.raise("el archivo existente es de solo lectura");
    }
    t.mode = st.st_mode & 07777;
  }
  if (::access(folder.c_str(), W_OK) != 0 && errno == EACCES) {
    error.raise("no tiene permiso para escribir en la carpeta");
  }
  return t;
}

// Removes the temporary file unless it was renamed into place.
class TempFile {
 public:
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int fd_ = -1;
  std::string path_;
};

std::atomic<unsigned> temp_counter{0};

}  // namespace

std::string io_error_reason(int errno_value) {
  switch (errno_value) {
    case ENOSPC:
    case EDQUOT:
      return "no queda espacio en el disco";
    case EFBIG:
      return "el archivo sería más grande de lo que el disco admite";
    case EROFS:
      return "el disco es de solo lectura";
    case EACCES:
    case EPERM:
      return "no tiene permiso para escribir ahí";
    case EIO:
      return "error de entrada/salida del disco";
    case EBADF:
      return "la salida está cerrada";
    case EPIPE:
      return "la salida se cerró antes de terminar";
    case ENAMETOOLONG:
      return "nombre no válido o demasiado largo";
    case ENOENT:
      return "no existe";
    default:
      return "no se pudo escribir el archivo";
  }
}

void protect_input_file(std::uint64_t device, std::uint64_t inode) {
  const std::lock_guard<std::mutex> lock(inputs_mutex());
  inputs().insert({device, inode});
}

void forget_input_files() {
  const std::lock_guard<std::mutex> lock(inputs_mutex());
  inputs().clear();
}

void check_output_file(const std::string& path, const std::string& what) { resolve(path, SaveError(path, what)); }

namespace {

// A file written completely under a temporary name beside its target, to be
// renamed into place.
struct Staged {
  std::string path;  // as named by the caller
  std::string what;
  std::string target;
  std::string temp;
};

thread_local OutputBatch* open_batch = nullptr;

Staged stage(const std::string& path, std::string_view bytes, const std::string& what) {
  const SaveError error(path, what);
  const Target target = resolve(path, error);

  // A new file beside the target (same folder, so the rename is atomic). Its
  // name is the target's plus a suffix, so it is found next to it if the
  // program dies before the rename.
  TempFile temp;
  for (int attempt = 0; temp.fd_ < 0; ++attempt) {
    temp.path_ = target.path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(temp_counter++);
    temp.fd_ = ::open(temp.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.fd_ >= 0) break;
    const int e = errno;
    temp.path_.clear();
    if (e == EEXIST && attempt < 100) continue;
    if (e == ENAMETOOLONG || e == EINVAL)
      error.raise("no se pudo crear el archivo (nombre no válido o demasiado largo)");
    if (e == EACCES || e == EPERM) error.raise("no tiene permiso para escribir en la carpeta");
    error.raise(io_error_reason(e));
  }
  // A replaced file keeps its permissions; a new one gets 0666 less the umask.
  if (target.exists) ::fchmod(temp.fd_, target.mode);

  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(temp.fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error.raise(io_error_reason(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a full disk only when the data reach it.
  if (::fsync(temp.fd_) != 0 && errno != EINVAL && errno != EROFS) error.raise(io_error_reason(errno));
  const int fd = temp.fd_;
  temp.fd_ = -1;
  if (::close(fd) != 0) error.raise(io_error_reason(errno));
  Staged staged{path, what, target.path, temp.path_};
  temp.path_.clear();
  return staged;
}

// Renames a staged file over its target; the temporary is removed on failure.
void place(const Staged& staged) {
  const SaveError error(staged.path, staged.what);
  try {
    // Between the checks and here the name may have become something else;
    // refuse once more rather than rename over a device or a data file.
    resolve(staged.path, error);
    if (::rename(staged.temp.c_str(), staged.target.c_str()) != 0) error.raise(io_error_reason(errno));
  } catch (...) {
    ::unlink(staged.temp.c_str());
    throw;
  }
}

}  // namespace

struct OutputBatch::Pending {
  std::vector<Staged> files;
};

OutputBatch::OutputBatch() : pending_(std::make_unique<Pending>()), outer_(open_batch) { open_batch = this; }

OutputBatch::~OutputBatch() {
  open_batch = outer_;
  for (const Staged& f : pending_->files) ::unlink(f.temp.c_str());
}

void OutputBatch::commit() {
  open_batch = outer_;
  std::vector<Staged> files = std::move(pending_->files);
  pending_->files.clear();
  for (std::size_t i = 0; i < files.size(); ++i) {
    try {
      place(files[i]);
    } catch (...) {
      for (std::size_t j = i + 1; j < files.size(); ++j) ::unlink(files[j].temp.c_str());
      throw;
    }
  }
}

void write_output_file(const std::string& path, std::string_view bytes, const std::string& what) {
  if (open_batch != nullptr) {
    // Two outputs of one run under one name would keep only the last.
    for (const Staged& f : open_batch->pending_->files) {
      if (f.path == path) SaveError(path, what).raise("otro resultado de esta orden ya se guarda en ese archivo");
    }
    open_batch->pending_->files.push_back(stage(path, bytes, what));
    return;
  }
  place(stage(path, bytes, what));
}

}  // namespace nalvi
