#include "runtime/running_copy_socket.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sha2.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace decayfit {

namespace {

constexpr std::string_view question = "front\n";
constexpr std::string_view reply = "shown\n";
// Later starts waiting while the window is busy with a long run.
constexpr int waitingStarts = 50;
// 32 hex digits keep the path well within what a Unix socket takes.
constexpr std::size_t nameDigits = 32;

std::string canonicalFolder(const std::string& folder)
{
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        std::string canonical(resolved);
        std::free(resolved);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own
        return canonical;
    }
    // A folder that is not there (yet) by its absolute path, dots taken out.
    std::error_code error;
    std::string path = std::filesystem::absolute(folder, error).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::optional<sockaddr_un> addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

const sockaddr* asSocketAddress(const sockaddr_un& address)
{
    return reinterpret_cast<const sockaddr*>(&address);  // NOLINT: the sockets API's own cast
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool setWait(int fd, std::chrono::milliseconds wait)
{
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
    const timeval limit{static_cast<time_t>(micro / 1000000),
                        static_cast<suseconds_t>(micro % 1000000)};
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0
        && ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

// Whole, or not at all; never SIGPIPE for a peer that has gone.
bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

std::string runningCopySocketPath(const std::string& runtimeFolder, const std::string& folder,
                                  uid_t user)
{
    // The folder, a zero byte and the user's number, so that no folder's
    // name can pass for another folder and user.
    std::string key = canonicalFolder(folder);
    key += '\0';
    key += std::to_string(user);
    char digest[SHA256_DIGEST_STRING_LENGTH];
    SHA256Data(reinterpret_cast<const std::uint8_t*>(key.data()),  // NOLINT: bytes as bytes
               key.size(), digest);
    std::string name = "decayfit-" + std::string(digest, nameDigits);
    return runtimeFolder.empty() || runtimeFolder.back() == '/' ? runtimeFolder + name
                                                                : runtimeFolder + '/' + name;
}

bool askRunningCopyToFront(const std::string& socketPath, std::chrono::milliseconds wait)
{
    const auto address = addressOf(socketPath);
    if (!address)
        return false;
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The timeouts bound the connection too: a listener whose queue is full
    // (a stopped copy asked many times) is waited for as long, no longer.
    if (socket.get() < 0 || !setWait(socket.get(), wait)
        || ::connect(socket.get(), asSocketAddress(*address), sizeof *address) != 0
        || !sendAll(socket.get(), question))
        return false;
    std::string answer;
    char buffer[64];
    while (answer.size() < reply.size()) {
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)  // the copy closed, or nothing came in time
            return false;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer == reply;
}

RunningCopyQuestion::~RunningCopyQuestion()
{
    ::close(descriptor_);
}

RunningCopyQuestion::State RunningCopyQuestion::read()
{
    char buffer[64];
    for (;;) {
        const ssize_t got = ::recv(descriptor_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return State::incomplete;
        if (got <= 0)
            return State::refused;
        received_.append(buffer, static_cast<std::size_t>(got));
        // A line ends the question; anything longer than it is not one.
        const std::size_t end = received_.find('\n');
        if (end != std::string::npos)
            return received_ == question ? State::toFront : State::refused;
        if (received_.size() >= question.size())
            return State::refused;
    }
}

void RunningCopyQuestion::answer()
{
    // A fresh connection's buffer takes the few bytes at once.
    static_cast<void>(::send(descriptor_, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT));
}

RunningCopyListener::RunningCopyListener(std::string socketPath) : path_(std::move(socketPath))
{
    const auto address = addressOf(path_);
    const std::size_t slash = path_.rfind('/');
    if (!address || slash == std::string::npos)
        return;
    // A folder of its own beside the socket, shorter than the socket's
    // path, so that the socket is made there for this user alone and then
    // renamed over any left behind in one step.
    std::string aside = path_.substr(0, slash + 1) + ".decayfit-XXXXXX";
    if (::mkdtemp(aside.data()) == nullptr)
        return;
    const std::string made = aside + "/s";
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const auto madeAddress = addressOf(made);
    const bool placed = socket.get() >= 0 && madeAddress
        && ::bind(socket.get(), asSocketAddress(*madeAddress), sizeof *madeAddress) == 0
        && ::listen(socket.get(), waitingStarts) == 0 && ::chmod(made.c_str(), S_IRWXU) == 0
        && ::rename(made.c_str(), path_.c_str()) == 0;
    if (!placed)
        ::unlink(made.c_str());
    ::rmdir(aside.c_str());
    if (placed)
        descriptor_ = socket.release();
}

RunningCopyListener::~RunningCopyListener()
{
    if (descriptor_ < 0)
        return;
    ::close(descriptor_);
    ::unlink(path_.c_str());
}

std::unique_ptr<RunningCopyQuestion> RunningCopyListener::nextQuestion()
{
    if (descriptor_ < 0)
        return nullptr;
    for (;;) {
        const int connection = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            return std::make_unique<RunningCopyQuestion>(connection);
        // Nothing waiting, or a starter that gave up before it was taken.
        if (errno != EINTR && errno != ECONNABORTED)
            return nullptr;
    }
}

}  // namespace decayfit
