// Memory of the window program after one "Расчет (Ba)" over 32767 samples,
// beside a bare Qt window with the same menu bar whose first command fills
// its QListWidget with the same 32773 lines. Both are real processes in one
// Xvfb of their own, driven alike by keys sent with xdotool (Alt puts the
// menu bar on its first command, Return runs it), so that decayfit runs its
// real command and neither program carries code for the measurement.
//
// Each round starts decayfit, then the bare window, in one folder that
// holds the sample files, and reads /proc/PID/status of each once it is
// idle with its window shown, and again once the fill is done and it is
// idle again: VmHWM (peak resident size), VmRSS (current), and VmRSS's parts
// RssAnon (the program's own heap and anonymous maps), RssFile (code, data
// and fonts mapped from files) and RssShmem (the window's shared-memory
// image with the X server).
//
// Usage: window_memory_bench [--runs N] [--program PATH] [--bare PATH]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_files.h"
#include "fit/calculation.h"
#include "fit/list_box.h"
#include "runtime/channels.h"
#include "tests/support/memory_streams.h"
#include "tests/support/recording_list.h"
#include "tests/support/scratch_folder.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The list's lines: the heading, the five report lines around the table, the rows.
constexpr int expectedListLines = bench::sampleCount + 6;
// res.txt: the table header, the rows and the closing empty line.
constexpr long expectedReportLines = bench::sampleCount + 2;
constexpr auto waitLimit = 60s;
// A process counts as idle when it used no CPU time and its resident size
// did not change over this many polls in a row.
constexpr int idlePolls = 5;
constexpr auto pollInterval = 100ms;

// The heading decayfit puts above a run of "Расчет (Ba)".
constexpr std::string_view headingBa = "Вычисление коэффициентов для 139 Ba";

[[noreturn]] void systemError(const std::string& what, int error = errno)
{
    throw std::system_error(error, std::generic_category(), what);
}


// The lines decayfit shows after its run, computed by the same calculation,
// one per line, for the bare window to read.
void writeListLines(const fs::path& folder, const fs::path& target)
{
    decayfit::testing::RecordingList list;
    list.append(std::string(headingBa));
    decayfit::InputChannel samples((folder / "input_ba.txt").string());
    decayfit::testing::SinkRecord reportBytes;
    auto report = decayfit::testing::outputToMemory("res.txt", reportBytes);
    decayfit::FitResults results;
    decayfit::runCalculation(samples, report, list, results);
    if (static_cast<int>(list.lines.size()) != expectedListLines)
        throw std::runtime_error("the calculation gave " + std::to_string(list.lines.size())
                                 + " lines, not " + std::to_string(expectedListLines));
    std::ofstream out(target, std::ios::binary);
    for (const std::string& line : list.lines)
        out << line << '\n';
    if (!out.flush())
        throw std::runtime_error("cannot write " + target.string());
}

// An open file of ours that a child gets as its file number `to`.
struct Redirect {
    int from;
    int to;
};

// A child process; ended and reaped if still running when dropped.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& environment,
          const std::optional<fs::path>& folder, const std::vector<Redirect>& redirects)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (folder)
            posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        for (const Redirect& redirect : redirects)
            posix_spawn_file_actions_adddup2(&actions, redirect.from, redirect.to);
        std::vector<std::string> argCopies = args;
        std::vector<char*> argv;
        for (std::string& arg : argCopies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> envCopies = environment;
        std::vector<char*> envp;
        for (std::string& entry : envCopies)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int spawned =
            posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            systemError("cannot start " + args[0], spawned);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    pid_t pid() const { return pid_; }

    bool running()
    {
        if (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = status;
            }
        }
        return pid_ > 0;
    }

    // Waits for its end; the wait status.
    int wait()
    {
        if (pid_ > 0) {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0)
                if (errno != EINTR)
                    systemError("waitpid");
            pid_ = -1;
            status_ = status;
        }
        return status_;
    }

    // SIGTERM, which lets Xvfb remove its socket and lock file; SIGKILL if
    // that is not enough within two seconds.
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200 && running(); ++i)
            std::this_thread::sleep_for(10ms);
        if (running())
            kill(pid_, SIGKILL);
        wait();
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

std::vector<std::string> inheritedEnvironment()
{
    std::vector<std::string> kept;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("PATH=") || entry.starts_with("LANG=") || entry.starts_with("LC_")
            || entry.starts_with("LD_LIBRARY_PATH="))
            kept.emplace_back(entry);
    }
    return kept;
}

class Pipe {
public:
    Pipe()
    {
        if (pipe2(fds_.data(), O_CLOEXEC) != 0)
            systemError("pipe");
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe()
    {
        closeWrite();
        ::close(fds_[0]);
    }
    int readFd() const { return fds_[0]; }
    int writeFd() const { return fds_[1]; }
    // Once the child has its copy: the read end then sees the end of its output.
    void closeWrite()
    {
        if (fds_[1] >= 0)
            ::close(std::exchange(fds_[1], -1));
    }

    // What arrived within `ms` (an empty string at its end or on a timeout).
    std::string readSome(int ms)
    {
        pollfd readable{fds_[0], POLLIN, 0};
        if (poll(&readable, 1, ms) <= 0)
            return {};
        std::array<char, 4096> buffer{};
        const ssize_t got = ::read(fds_[0], buffer.data(), buffer.size());
        return got > 0 ? std::string(buffer.data(), static_cast<std::size_t>(got)) : std::string();
    }

private:
    std::array<int, 2> fds_{};
};

struct ToolResult {
    int status;
    std::string output;
};

// Runs a tool to its end, with its standard output caught.
ToolResult runTool(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment)
{
    Pipe out;
    Child child(args, environment, std::nullopt, {{out.writeFd(), 1}});
    out.closeWrite();
    std::string text;
    for (std::string part; !(part = out.readSome(static_cast<int>(waitLimit / 1ms))).empty();)
        text += part;
    const int status = child.wait();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, text};
}

// An Xvfb of its own, on the display number it picks itself (-displayfd).
class XServer {
public:
    XServer()
    {
        Pipe displayPipe;
        const int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        server_.emplace(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp"},
            inheritedEnvironment(), std::nullopt,
            std::vector<Redirect>{{displayPipe.writeFd(), 3}, {nullFd, 1}, {nullFd, 2}});
        ::close(nullFd);
        displayPipe.closeWrite();
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        while (number.find('\n') == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !server_->running())
                throw std::runtime_error("Xvfb did not start");
            number += displayPipe.readSome(100);
        }
        display_ = ':' + number.substr(0, number.find('\n'));
    }

    const std::string& display() const { return display_; }

private:
    std::optional<Child> server_;
    std::string display_;
};

// Fields of /proc/PID/status in kB.
struct Sample {
    long hwm = 0;
    long rss = 0;
    long anon = 0;
    long file = 0;
    long shmem = 0;
};

Sample readStatus(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::map<std::string, long> fields;
    for (std::string line; std::getline(status, line);) {
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            fields[line.substr(0, colon)] = std::atol(line.c_str() + colon + 1);
    }
    if (fields.count("VmRSS") == 0)
        throw std::runtime_error("no /proc/" + std::to_string(pid) + "/status");
    return {fields["VmHWM"], fields["VmRSS"], fields["RssAnon"], fields["RssFile"],
            fields["RssShmem"]};
}

// User and system CPU time of the process, in clock ticks.
long cpuTicks(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // The fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 13; ++i)
        fields >> field;
    fields >> utime >> stime;
    return utime + stime;
}

class Session {
public:
    explicit Session(const fs::path& base) : base_(base)
    {
        home_ = base / "home";
        fs::create_directories(home_ / "runtime");
        fs::permissions(home_ / "runtime", fs::perms::owner_all);
        toolEnvironment_ = inheritedEnvironment();
        toolEnvironment_.push_back("DISPLAY=" + server_.display());
        // Both programs see the same bare X session: no desktop's theme or scaling.
        programEnvironment_ = toolEnvironment_;
        programEnvironment_.push_back("QT_QPA_PLATFORM=xcb");
        programEnvironment_.push_back("HOME=" + home_.string());
        programEnvironment_.push_back("XDG_RUNTIME_DIR=" + (home_ / "runtime").string());
    }

    const std::string& display() const { return server_.display(); }

    struct Result {
        Sample idle;    // window shown and focused, before the command
        Sample filled;  // the command done and the list painted
    };

    // Starts the program in `folder`, runs its first command once it is
    // idle, and waits until `done` says the command is over and it is idle.
    template <typename Done>
    Result measure(const std::vector<std::string>& args, const fs::path& folder, Done done)
    {
        Pipe out;
        const fs::path logPath = base_ / (fs::path(args[0]).filename().string() + ".log");
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log < 0)
            systemError("cannot create " + logPath.string());
        Child program(args, programEnvironment_, folder, {{out.writeFd(), 1}, {log, 2}});
        ::close(log);
        out.closeWrite();
        const auto ended = [&] {
            std::ifstream file(logPath);
            std::stringstream text;
            text << file.rdbuf();
            return std::runtime_error(args[0] + " ended; its output:\n" + text.str());
        };

        const std::string window = waitWindow(program, ended);
        waitIdle(program, ended);
        tool({"xdotool", "windowfocus", "--sync", window});
        waitIdle(program, ended);
        Result result;
        result.idle = readStatus(program.pid());

        // With the bar's keyboard mode, its first command is the current one.
        tool({"xdotool", "key", "Alt_L", "Return"});
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        while (!done(output)) {
            if (!program.running())
                throw ended();
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error(args[0] + ": the command did not finish in time");
            output += out.readSome(static_cast<int>(pollInterval / 1ms));
        }
        waitIdle(program, ended);
        result.filled = readStatus(program.pid());
        if (!program.running())
            throw ended();
        return result;
    }

private:
    std::string tool(const std::vector<std::string>& args)
    {
        const ToolResult result = runTool(args, toolEnvironment_);
        if (result.status != 0)
            throw std::runtime_error(args[0] + ' ' + args[1] + " failed");
        return result.output;
    }

    template <typename Ended>
    std::string waitWindow(Child& program, Ended ended)
    {
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        for (;;) {
            // Its mapped top-level window (by _NET_WM_PID); a bare one has no title.
            const ToolResult found = runTool({"xdotool", "search", "--onlyvisible", "--pid",
                                              std::to_string(program.pid()), "--classname", "."},
                                             toolEnvironment_);
            std::istringstream windows(found.output);
            if (std::string window; found.status == 0 && windows >> window)
                return window;
            if (!program.running())
                throw ended();
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("no window in time");
            std::this_thread::sleep_for(pollInterval);
        }
    }

    template <typename Ended>
    void waitIdle(Child& program, Ended ended)
    {
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        long ticks = -1;
        long rss = -1;
        for (int still = 0; still < idlePolls;) {
            std::this_thread::sleep_for(pollInterval);
            if (!program.running())
                throw ended();
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the program never became idle");
            const long nowTicks = cpuTicks(program.pid());
            const long nowRss = readStatus(program.pid()).rss;
            still = nowTicks == ticks && nowRss == rss ? still + 1 : 0;
            ticks = nowTicks;
            rss = nowRss;
        }
    }

    fs::path base_;
    fs::path home_;
    XServer server_;
    std::vector<std::string> toolEnvironment_;
    std::vector<std::string> programEnvironment_;
};

// Lines of res.txt ("\r\n" counted) once it is complete, else 0.
long reportLines(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    long lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++lines;
    return text.ends_with("\r\n\r\n") ? lines : 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mb(long kb)
{
    return static_cast<double>(kb) / 1024.0;
}

struct Series {
    std::string name;
    std::vector<Session::Result> results;

    std::vector<double> field(Sample Session::Result::*when, long Sample::*member) const
    {
        std::vector<double> values;
        for (const Session::Result& result : results)
            values.push_back(mb(result.*when.*member));
        return values;
    }
};

constexpr std::array<std::pair<const char*, long Sample::*>, 5> columns{{
    {"VmHWM", &Sample::hwm},
    {"VmRSS", &Sample::rss},
    {"RssAnon", &Sample::anon},
    {"RssFile", &Sample::file},
    {"RssShmem", &Sample::shmem},
}};

void printHeader(const std::string& title)
{
    std::cout << std::left << std::setw(34) << title << std::right;
    for (const auto& [name, member] : columns)
        std::cout << std::setw(10) << name;
    std::cout << '\n';
}

void printRow(const std::string& label, const Sample& sample)
{
    std::cout << "  " << std::left << std::setw(32) << label << std::right << std::fixed
              << std::setprecision(2);
    for (const auto& [name, member] : columns)
        std::cout << std::setw(10) << mb(sample.*member);
    std::cout << '\n';
}

void printMedians(const std::string& label, const Series& series, Sample Session::Result::*when)
{
    std::cout << "  " << std::left << std::setw(32) << label << std::right << std::fixed
              << std::setprecision(2);
    for (const auto& [name, member] : columns)
        std::cout << std::setw(10) << median(series.field(when, member));
    std::cout << '\n';
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    file >> one >> five >> fifteen;
    return one + ' ' + five + ' ' + fifteen;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    std::string program = DECAYFIT_PROGRAM;
    std::string bare = BARE_MENU_WINDOW_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option(argv[i]);
        if (i + 1 == argc) {
            std::cerr << "usage: " << argv[0] << " [--runs N] [--program PATH] [--bare PATH]\n";
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--runs")
            runs = std::max(1, std::atoi(value));
        else if (option == "--program")
            program = fs::absolute(value).string();
        else if (option == "--bare")
            bare = fs::absolute(value).string();
        else {
            std::cerr << "unknown option " << option << '\n';
            return 2;
        }
    }

    try {
        const decayfit::testing::ScratchFolder base;
        const fs::path work = base.path() / "work";
        fs::create_directory(work);
        bench::writeSampleFile((work / "input_ba.txt").string());
        std::ofstream(work / "input_p.txt").close();
        const fs::path rows = base.path() / "list_lines.txt";
        writeListLines(work, rows);

        Session session(base.path());
        const std::string loadBefore = loadAverage();
        Series decayfit{"decayfit", {}};
        Series bareWindow{"bare window", {}};
        for (int i = 0; i < runs; ++i) {
            fs::remove(work / "res.txt");
            decayfit.results.push_back(session.measure({program}, work, [&](const std::string&) {
                return reportLines(work / "res.txt") == expectedReportLines;
            }));
            bareWindow.results.push_back(
                session.measure({bare, rows.string()}, work, [&](const std::string& output) {
                    if (output.find('\n') == std::string::npos)
                        return false;
                    if (std::atoi(output.c_str()) != expectedListLines)
                        throw std::runtime_error("the bare window holds " + output);
                    return true;
                }));
        }
        const std::string loadAfter = loadAverage();

        std::cout << runs << " rounds in Xvfb " << session.display()
                  << " (1280x1024x24); load average " << loadBefore << " before, " << loadAfter
                  << " after\n\n";
        printHeader("MB, idle with the window shown");
        for (const Series* s : {&decayfit, &bareWindow})
            for (std::size_t i = 0; i < s->results.size(); ++i)
                printRow(s->name + " #" + std::to_string(i + 1), s->results[i].idle);
        printHeader("MB, after the fill");
        for (const Series* s : {&decayfit, &bareWindow})
            for (std::size_t i = 0; i < s->results.size(); ++i)
                printRow(s->name + " #" + std::to_string(i + 1), s->results[i].filled);

        std::cout << '\n';
        printHeader("medians, MB");
        printMedians("idle: decayfit", decayfit, &Session::Result::idle);
        printMedians("idle: bare window", bareWindow, &Session::Result::idle);
        printMedians("filled: decayfit", decayfit, &Session::Result::filled);
        printMedians("filled: bare window", bareWindow, &Session::Result::filled);
        std::cout << "  " << std::left << std::setw(32) << "filled: decayfit / bare window"
                  << std::right << std::setprecision(3);
        for (const auto& [name, member] : columns)
            std::cout << std::setw(10)
                      << median(decayfit.field(&Session::Result::filled, member))
                    / median(bareWindow.field(&Session::Result::filled, member));
        std::cout << "\n(goal: decayfit's VmHWM and VmRSS after the fill at most 1.05 times the "
                     "bare window's)\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
