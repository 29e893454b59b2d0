#pragma once
// Work shared out over the cores, for the passes of a report that split into
// pieces of their own: the text layer's pages, a table's column widths.

#include <cstddef>
#include <functional>

namespace app::reports::engine {

// Calls `work(i)` for each i below `count`: on the calling thread, and on as
// many of the application's pooled threads, up to `helpers` (all the cores
// but this one when negative), as are free the moment the work starts. Those
// threads live on between calls, with what each has warmed up (the fonts it
// has read). Returns when every call has returned; an exception thrown by any
// is thrown again here, and no call begins after it.
void for_each_parallel(size_t count, const std::function<void(size_t)>& work, int helpers = -1);

}  // namespace app::reports::engine
