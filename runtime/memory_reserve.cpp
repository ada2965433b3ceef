#include "runtime/memory_reserve.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>

namespace decayfit {

namespace {

// Enough for a destructor to take a large document apart (a stack of its
// items: 16 bytes each) and for a message; only address space until used.
constexpr std::size_t reserveBytes = std::size_t{4} << 20;

std::atomic<void*> forTheWork{nullptr};
std::atomic<void*> forTheWayOut{nullptr};

bool released(std::atomic<void*>& reserve)
{
    void* kept = reserve.exchange(nullptr);
    std::free(kept);
    return kept != nullptr;
}

void giveOutAReserve()
{
    if (std::uncaught_exceptions() > 0 ? released(forTheWayOut) : released(forTheWork))
        return;  // operator new tries again
    throw std::bad_alloc();
}

bool renewed(std::atomic<void*>& reserve)
{
    if (reserve.load() != nullptr)
        return true;
    void* kept = std::malloc(reserveBytes);
    void* none = nullptr;
    if (kept != nullptr && !reserve.compare_exchange_strong(none, kept))
        std::free(kept);
    return kept != nullptr;
}

}  // namespace

void keepMemoryReserve()
{
    renewMemoryReserve();
    std::set_new_handler(giveOutAReserve);
}

bool renewMemoryReserve() noexcept
{
    const bool wayOut = renewed(forTheWayOut);
    return renewed(forTheWork) && wayOut;
}

}  // namespace decayfit
