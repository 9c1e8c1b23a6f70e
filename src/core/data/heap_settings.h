// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace nalvi {

// Large blocks come from the heap and stay there when freed, so the working
// memory of one load or fit is reused by the next step and the next run
// instead of being mapped, first touched (which costs more than the work done
// in it) and unmapped each time. Called first thing in main().
void keep_heap_for_reuse();

// Before work on a data file of `file_bytes`: when it is large enough for its
// working memory to span megabytes, the heap's free end is set on a huge-page
// boundary and marked for huge pages (where the system gives them on
// request), so a first touch maps 2 MB at once instead of 4 KB. For a small
// file the 2 MB page would cost more to clear than it saves. Once per process.
void prepare_heap_for(std::size_t file_bytes);

}  // namespace nalvi
