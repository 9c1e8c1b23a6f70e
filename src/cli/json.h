#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/data/numtext.h"

// Just enough JSON for nalvi-cli: numbers as the shortest text that reads back
// to the same double, strings escaped.
namespace nalvi::cli::json {

inline std::string str(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

inline std::string num(double v) { return shortest_text(v); }
inline std::string num_or_null(std::optional<double> v) { return v ? num(*v) : "null"; }

inline std::string array(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  return out + "]";
}

// Builds {"k": v, ...} keeping insertion order.
class Object {
 public:
  Object& add(const std::string& key, const std::string& raw_json) {
    if (!body_.empty()) body_ += ", ";
    body_ += str(key) + ": " + raw_json;
    return *this;
  }
  std::string text() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

}  // namespace nalvi::cli::json
