// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nalvi {

// Every file the program writes (pictures, tables, reports) goes through here,
// so that no output ever replaces what the user did not name:
// - the name is used with exactly the bytes given (no re-encoding);
// - a symbolic link is followed to the file it names;
// - only a regular file or a missing name is written; a folder, device, FIFO
//   or socket is refused;
// - a file this process has read as data is refused (same file identity, so a
//   hard link or another spelling of its name is refused too);
// - the bytes go to a new file beside the target that is renamed over it only
//   when complete, so a failure leaves an earlier file as it was.
//
// `what` names the content in the message, e.g. "la imagen" gives
// "No se pudo guardar la imagen en «NAME»: REASON." Throws Failure.
void write_output_file(const std::string& path, std::string_view bytes, const std::string& what);

// The outputs of one run, placed together: while a batch is open on this
// thread, write_output_file writes each file completely to its temporary
// beside the target (every refusal and write error raised there, as usual) and
// leaves the target alone; commit() renames them all into place. A batch
// destroyed without commit() removes its temporaries, so a run that fails
// after writing some outputs replaces none. A second file under the same name
// in one batch is refused.
class OutputBatch {
 public:
  OutputBatch();
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Closes the batch and renames every file into place. Throws Failure; the
  // files not yet placed are then removed.
  void commit();

 private:
  friend void write_output_file(const std::string&, std::string_view, const std::string&);
  struct Pending;
  std::unique_ptr<Pending> pending_;
  OutputBatch* outer_;
};

// The same refusals as write_output_file, without writing: lets a caller say
// no before a long computation. Throws Failure with the same message.
void check_output_file(const std::string& path, const std::string& what);

// Marks the file at `path` as read as data by this process (the data reader
// calls it on every file it opens): no output may replace it afterwards.
void protect_input_file(std::uint64_t device, std::uint64_t inode);

// Forgets every file marked so far: one run of nalvi-cli starts afresh even
// when several run in one process (a deleted data file's number may be
// reused by a new file, which is then no data file).
void forget_input_files();

// The reason for a failed read or write with this errno value, in the user's
// words ("no queda espacio en el disco", ...).
std::string io_error_reason(int errno_value);

}  // namespace nalvi
