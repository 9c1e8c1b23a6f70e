// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/failure.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Files that other tests of this program read and deleted may have left
    // their inode numbers to the files made here.
    forget_input_files();
    dir_ = fs::temp_directory_path() / ("nalvi_output_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // The failure text of a save, or "" when it saved.
  static std::string save(const std::string& p, const std::string& bytes = "nuevo") {
    try {
      write_output_file(p, bytes, "la imagen");
      return "";
    } catch (const Failure& f) {
      return f.description();
    }
  }

  fs::path dir_;
};

TEST_F(OutputFile, WritesNewAndRegularFilesWithExactBytesAndNoTemporaryLeft) {
  const std::string latin1 = path("tama\xF1o.bmp");  // not UTF-8: saved under these very bytes
  EXPECT_EQ(save(latin1, std::string("a\0b", 3)), "");
  EXPECT_EQ(read(latin1), std::string("a\0b", 3));
  write(path("viejo"), "anterior");
  ::chmod(path("viejo").c_str(), 0640);
  EXPECT_EQ(save(path("viejo")), "");
  EXPECT_EQ(read(path("viejo")), "nuevo");
  struct stat st {};
  ASSERT_EQ(::stat(path("viejo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its permissions
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 2u);
}

// A file read as data is never replaced, under whatever name reaches it.
TEST_F(OutputFile, RefusesTheDataFileUnderAnyName) {
  const std::string data = path("datos.csv");
  write(data, "1,10\n2,20\n3,30\n");
  ASSERT_EQ(::link(data.c_str(), path("enlace-duro.csv").c_str()), 0);
  fs::create_symlink(data, path("enlace.csv"));
  Workspace s;
  ASSERT_EQ(load_data_file(s, data), LoadResult::Loaded);
  for (const std::string& name : {data, path("enlace-duro.csv"), path("enlace.csv"), path("./x/../datos.csv")}) {
    SCOPED_TRACE(name);
    fs::create_directories(dir_ / "x");
    const std::string text = save(name);
    EXPECT_NE(text.find("es el archivo de datos leído"), std::string::npos) << text;
  }
  EXPECT_EQ(read(data), "1,10\n2,20\n3,30\n");
}

TEST_F(OutputFile, RefusesDevicesFifosAndNamesMissingFolders) {
  const std::string fifo = path("tuberia");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(path("falta/destino.bmp"), path("colgante.bmp"));
  fs::create_symlink(path("destino.bmp"), path("colgante-bien.bmp"));
  const struct {
    std::string name, reason;
  } cases[] = {
      {"/dev/null", "no es un archivo normal"},
      {fifo, "no es un archivo normal"},
      {path("no-existe/a.bmp"), "la carpeta «" + path("no-existe") + "» no existe"},
      {path("colgante.bmp"), "el enlace simbólico apunta a «" + path("falta/destino.bmp") + "», y la carpeta «" +
                                 path("falta") + "» no existe"},
      {"", "falta el nombre del archivo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = save(c.name);
    EXPECT_EQ(text.rfind("No se pudo guardar la imagen en «", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // A dangling link whose folder exists: the file is made where it points.
  EXPECT_EQ(save(path("colgante-bien.bmp")), "");
  EXPECT_EQ(read(path("destino.bmp")), "nuevo");
  EXPECT_TRUE(fs::is_symlink(path("colgante-bien.bmp")));
}

// The outputs of one run: written beside their targets, placed together by
// commit(), removed when the run fails before it; one name twice is refused.
TEST_F(OutputFile, BatchPlacesEveryOutputOrNone) {
  forget_input_files();  // a data file of an earlier test may have had a.csv's inode
  write(path("a.csv"), "anterior");
  {
    OutputBatch batch;
    EXPECT_EQ(save(path("a.csv"), "nuevo a"), "");
    EXPECT_EQ(save(path("b.png"), "nuevo b"), "");
    EXPECT_EQ(read(path("a.csv")), "anterior");
    EXPECT_FALSE(fs::exists(path("b.png")));
    EXPECT_EQ(save(path("no_existe/c.svg")), "No se pudo guardar la imagen en «" + path("no_existe/c.svg") +
                                                 "»: la carpeta «" + path("no_existe") + "» no existe.");
    // The run fails here: the batch goes without commit().
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"a.csv"});
  EXPECT_EQ(read(path("a.csv")), "anterior");

  OutputBatch batch;
  EXPECT_EQ(save(path("a.csv"), "nuevo a"), "");
  EXPECT_EQ(save(path("b.png"), "nuevo b"), "");
  EXPECT_EQ(save(path("b.png"), "otra vez"), "No se pudo guardar la imagen en «" + path("b.png") +
                                                 "»: otro resultado de esta orden ya se guarda en ese "
                                                 "archivo.");
  batch.commit();
  EXPECT_EQ(read(path("a.csv")), "nuevo a");
  EXPECT_EQ(read(path("b.png")), "nuevo b");
  // Closed: a later write goes straight to its file.
  EXPECT_EQ(save(path("c.bmp"), "directo"), "");
  EXPECT_EQ(read(path("c.bmp")), "directo");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace nalvi
