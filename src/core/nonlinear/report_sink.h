// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace nalvi {

// Where the iteration report goes: the window's report box or nalvi-cli's
// output. Text is only ever appended; lines end in CR LF.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void append(const std::string& text) = 0;
};

// Collects the report in a string.
class StringSink : public ReportSink {
 public:
  void append(const std::string& text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

inline constexpr const char* kCrLf = "\r\n";

}  // namespace nalvi
