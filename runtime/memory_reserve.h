// Reserves of memory for the moment memory runs out. An exception out of a
// destructor ends the program at once, and some destructors allocate
// (nlohmann-json's of a large document keeps a stack of its items): so an
// allocation that fails first gets the memory of one reserve and is tried
// again, and one that fails while an exception is on its way out gets the
// other's. Only an allocation that fails with neither left throws
// std::bad_alloc, and the destructors on its way out still have memory.
#pragma once

namespace decayfit {

// Sets the reserves aside and the handler that gives them out; once per process.
void keepMemoryReserve();

// Sets the reserves aside again after a failure was dealt with, where memory
// allows. Whether both are there: a step that may build a large structure
// had better not begin without them.
bool renewMemoryReserve() noexcept;

}  // namespace decayfit
