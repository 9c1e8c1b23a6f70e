// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "core/data/failure.h"
#include "ui/platform/platform.h"

namespace nalvi {

// Reads what the user typed with `read` (a call that throws Failure on a text
// it refuses). A refusal is shown in a warning box and gives nothing, so the
// caller stops before computing or changing anything.
template <class Read>
auto read_or_warn(Platform& platform, QWidget* owner, Read read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const Failure& f) {
    platform.message(owner, QString::fromUtf8(f.what()), MsgIcon::Warning, QString::fromUtf8("¡Valor!"));
    return std::nullopt;
  }
}

}  // namespace nalvi
