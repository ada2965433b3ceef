#include "runtime/temporary_files.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <sched.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace decayfit {

struct RemovedOnSignal::Node {
    Node* previous = nullptr;
    Node* next = nullptr;
    std::string path;
};

namespace {

constexpr std::string_view namePrefix = ".decayfit-";
constexpr std::size_t randomLength = 8;
constexpr const char* knownTags[] = {"new", "old"};

// When a process started, in clock ticks since the machine's start (field 22
// of /proc/PID/stat): with the process number it tells one process from a
// later one that got the same number. Nothing without /proc.
std::optional<unsigned long long> startTicksOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // The command's name, in parentheses, may hold blanks and parentheses itself.
    std::size_t at = text.rfind(')');
    if (at == std::string::npos)
        return std::nullopt;
    for (int field = 2; field < 22 && at != std::string::npos; ++field)
        at = text.find(' ', at + 1);
    if (at == std::string::npos)
        return std::nullopt;
    unsigned long long ticks = 0;
    const char* begin = text.data() + at + 1;
    const auto [end, fault] = std::from_chars(begin, text.data() + text.size(), ticks);
    if (fault != std::errc() || end == begin)
        return std::nullopt;
    return ticks;
}

unsigned long long ownStartTicks()
{
    // Kept with the number it is for: a forked child is another process.
    static std::atomic<pid_t> keptFor{0};
    static std::atomic<unsigned long long> ticks{0};
    const pid_t self = ::getpid();
    if (keptFor.load() != self) {
        ticks = startTicksOf(self).value_or(0);
        keptFor = self;
    }
    return ticks;
}

struct NameParts {
    pid_t pid = 0;
    unsigned long long start = 0;
    bool keptOld = false;  // an old file kept aside ("old"), not a new one
};

std::optional<NameParts> partsOf(std::string_view name)
{
    if (name.substr(0, namePrefix.size()) != namePrefix)
        return std::nullopt;
    name.remove_prefix(namePrefix.size());
    NameParts parts;
    long long pid = 0;
    const char* const nameEnd = name.data() + name.size();
    const auto [end, fault] = std::from_chars(name.data(), nameEnd, pid);
    if (fault != std::errc() || end == name.data() || end == nameEnd || pid <= 0 || *end != '-')
        return std::nullopt;
    parts.pid = static_cast<pid_t>(pid);
    name.remove_prefix(static_cast<std::size_t>(end - name.data()) + 1);
    const auto start = std::from_chars(name.data(), nameEnd, parts.start);
    if (start.ec != std::errc() || start.ptr == name.data() || start.ptr == nameEnd
        || *start.ptr != '-')
        return std::nullopt;
    name.remove_prefix(static_cast<std::size_t>(start.ptr - name.data()) + 1);
    if (name.size() <= randomLength + 1 || name[randomLength] != '.')
        return std::nullopt;
    for (const char c : name.substr(0, randomLength))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return std::nullopt;
    const std::string_view tag = name.substr(randomLength + 1);
    for (const char* known : knownTags)
        if (tag == known) {
            parts.keptOld = tag == "old";
            return parts;
        }
    return std::nullopt;
}

// Whether the process that made a temporary of these parts has ended. A
// process of that number still running is taken for its maker unless /proc
// shows it started at another time.
bool makerEnded(const NameParts& parts)
{
    if (parts.pid == ::getpid())
        return parts.start != ownStartTicks();
    if (::kill(parts.pid, 0) != 0 && errno == ESRCH)
        return true;
    const auto start = startTicksOf(parts.pid);
    return start && *start != parts.start;
}

// -- the signal handlers and what they remove

std::atomic_flag registryBusy = ATOMIC_FLAG_INIT;
RemovedOnSignal::Node* registeredPaths = nullptr;
thread_local int holdDepth = 0;
thread_local sigset_t maskBeforeHold;
constexpr int removalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};

sigset_t removalSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : removalSignals)
        sigaddset(&set, signal);
    return set;
}

extern "C" void removeRegisteredAndEnd(int signal)
{
    // Another thread holding the list lets go within a few steps: it is not
    // interrupted by these signals while it holds it.
    while (registryBusy.test_and_set(std::memory_order_acquire))
        ::sched_yield();
    for (const RemovedOnSignal::Node* node = registeredPaths; node != nullptr; node = node->next)
        ::unlink(node->path.c_str());
    // The list stays held: the program ends as the signal would have ended it
    // once this handler returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
}

void installHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : removalSignals) {
            struct sigaction current {};
            // An ignored signal (nohup) stays ignored; a handler of someone
            // else's (a sanitizer's) stays too.
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
                || (current.sa_flags & SA_SIGINFO) != 0)
                continue;
            struct sigaction handler {};
            handler.sa_handler = removeRegisteredAndEnd;
            handler.sa_mask = removalSignalSet();
            handler.sa_flags = SA_RESTART;
            ::sigaction(signal, &handler, nullptr);
        }
    });
}

}  // namespace

std::string temporaryPathIn(const std::string& folder, const char* tag)
{
    static thread_local std::mt19937_64 random(std::random_device{}()
                                               ^ static_cast<unsigned>(::getpid()));
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string path = folder + std::string(namePrefix) + std::to_string(::getpid()) + '-'
        + std::to_string(ownStartTicks()) + '-';
    for (std::size_t k = 0; k < randomLength; ++k)
        path += digits[random() % (sizeof digits - 1)];
    return path + '.' + tag;
}

bool isTemporaryName(const std::string& name)
{
    return partsOf(name).has_value();
}

void removeLeftTemporaries(const std::string& folder)
{
    static std::mutex mutex;
    // By where the folder is and what it is: a folder removed and made again
    // may get the same inode.
    static std::set<std::tuple<dev_t, ino_t, std::string>> done;
    const std::lock_guard lock(mutex);
    std::error_code ec;
    const std::string where =
        std::filesystem::canonical(folder.empty() ? "." : folder, ec).string();
    const int folderFd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    struct stat folderStatus {};
    DIR* entries = nullptr;
    if (::fstat(folderFd, &folderStatus) != 0
        || !done.emplace(folderStatus.st_dev, folderStatus.st_ino, where).second
        || (entries = ::fdopendir(folderFd)) == nullptr) {
        ::close(folderFd);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const auto parts = partsOf(entry->d_name);
        struct stat status {};
        if (!parts || ::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || !makerEnded(*parts))
            continue;
        // An old file kept as a hard link has its own name still; one moved
        // aside (a file system without hard links) may be the only copy left.
        if (parts->keptOld && status.st_nlink < 2)
            continue;
        ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(entries);
}

void removeRegisteredTemporaries() noexcept
{
    detail::holdRemoval();
    for (const RemovedOnSignal::Node* node = registeredPaths; node != nullptr; node = node->next)
        ::unlink(node->path.c_str());
    detail::releaseRemoval();
}

namespace detail {

void holdRemoval() noexcept
{
    if (holdDepth++ > 0)
        return;
    const sigset_t set = removalSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &maskBeforeHold);
    while (registryBusy.test_and_set(std::memory_order_acquire))
        ::sched_yield();
}

void releaseRemoval() noexcept
{
    if (--holdDepth > 0)
        return;
    registryBusy.clear(std::memory_order_release);
    ::pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

}  // namespace detail

RemovedOnSignal::RemovedOnSignal(const std::string& path) : node_(new Node{nullptr, nullptr, path})
{
    installHandlers();
    detail::holdRemoval();
    node_->next = registeredPaths;
    if (registeredPaths != nullptr)
        registeredPaths->previous = node_;
    registeredPaths = node_;
    detail::releaseRemoval();
}

RemovedOnSignal::RemovedOnSignal(RemovedOnSignal&& other) noexcept
    : node_(std::exchange(other.node_, nullptr))
{}

RemovedOnSignal& RemovedOnSignal::operator=(RemovedOnSignal&& other) noexcept
{
    if (this != &other) {
        forget();
        node_ = std::exchange(other.node_, nullptr);
    }
    return *this;
}

RemovedOnSignal::~RemovedOnSignal()
{
    forget();
}

void RemovedOnSignal::forget() noexcept
{
    if (node_ == nullptr)
        return;
    detail::holdRemoval();
    if (node_->previous != nullptr)
        node_->previous->next = node_->next;
    else
        registeredPaths = node_->next;
    if (node_->next != nullptr)
        node_->next->previous = node_->previous;
    detail::releaseRemoval();
    delete std::exchange(node_, nullptr);
}

}  // namespace decayfit
