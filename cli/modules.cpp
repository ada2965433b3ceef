#include "cli/modules.h"

#include <cerrno>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

#include "runtime/resource_limits.h"

namespace decayfit {

namespace {

constexpr std::size_t moduleAddressSpace = std::size_t{80} << 20;

}  // namespace

void* moduleSymbol(const char* file, const char* symbol, std::string& error)
{
    std::error_code ec;
    const auto program = std::filesystem::canonical("/proc/self/exe", ec);
    const auto folder = program.parent_path();
    std::string problems;
    for (const auto& candidate : {folder / file, folder / DECAYFIT_MODULE_DIR / file}) {
        if (!std::filesystem::exists(candidate, ec))
            continue;
        // A library whose constructors run out of memory while it loads ends
        // the program (an exception out of a global constructor): where less
        // address space is left than a module and its Qt libraries take (about
        // 75 MiB), it is not loaded.
        if (!addressSpaceLeft(moduleAddressSpace)) {
            problems = "недостаточно памяти";
            break;
        }
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const int error = errno;
            problems = ::dlerror();
            // The loader says a memory limit in its own words.
            if (error == ENOMEM || problems.find("failed to map segment") != std::string::npos
                || problems.find("cannot allocate memory") != std::string::npos)
                problems.insert(0, "недостаточно памяти (").append(")");
            continue;
        }
        if (void* found = ::dlsym(module, symbol))
            return found;
        problems = "в " + candidate.string() + " нет " + symbol;
    }
    error = "модуль программы " + std::string(file) + " не загружается: "
        + (problems.empty() ? "его нет ни в " + folder.string() + ", ни в "
                   + (folder / DECAYFIT_MODULE_DIR).lexically_normal().string()
                            : problems);
    return nullptr;
}

}  // namespace decayfit
