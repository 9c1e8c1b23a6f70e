#pragma once

namespace nalvi {

// Large blocks come from the heap and stay there when freed, so the working
// memory of one load or fit is reused by the next step and the next run
// instead of being mapped, first touched (which costs more than the work done
// in it) and unmapped each time. Called first thing in main().
void keep_heap_for_reuse();

}  // namespace nalvi
