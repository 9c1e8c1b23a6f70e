// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nalvi {

// Bytes of a file or a file name as a message may quote them: valid UTF-8 as
// it is, a byte-order mark as "<U+FEFF>", control characters as '?', and any
// byte that is not part of valid UTF-8 as "\xNN". At most `max_bytes` of the
// input are shown (never splitting a character), followed by "..." when cut.
std::string readable_text(std::string_view bytes, std::size_t max_bytes = std::string_view::npos);

}  // namespace nalvi
