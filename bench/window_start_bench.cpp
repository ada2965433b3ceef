// Start-up of the window program beside a bare Qt window program: each is
// started many times, in turn, on the offscreen platform in a folder that
// holds empty sample files, and timed from the spawn of its process to its
// window shown (exposed and painted once). The window_probe library, loaded
// into both with LD_PRELOAD, notes that moment and quits the program, so
// neither program carries any code for the measurement.
//
// A third program, the bare window with a menu bar of four text commands,
// shows what any window with text on it pays at start (the font database).
//
// Usage: window_start_bench [--runs N] [--program PATH] [--bare PATH]
//                           [--bare-menu PATH] [--probe PATH] [--extra PATH]...

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "tests/support/scratch_folder.h"

// Launcher builds one child environment and reuses it for each start; its run() spawns a program,
// reads the probe's report from a pipe until end of file, reaps the process and turns clock
// readings into a Launch. main() parses the options, moves into a scratch folder and collects the
// launches in one Series per program, which quantile() and printRow() then summarise. Failures
// inside the measurement travel as exceptions to main(), which prints the message and returns 1,
// so one bad start ends the whole benchmark without a table.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Used both for the descriptor number announced in WINDOW_PROBE_FD and for the dup2 target in the
// child, so the two cannot disagree.
constexpr int probeFd = 3;
// Bounds each wait for data or end of file, not the whole launch: the count starts again after
// every chunk read.
constexpr int launchTimeoutMs = 30'000;

// CLOCK_MONOTONIC is shared by all processes and is not moved by setting the wall clock, which
// lets readings from two processes be subtracted.
std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double toMs(std::int64_t ns)
{
    return static_cast<double>(ns) / 1e6;
}

// The default argument reads errno at the point of the call. Functions that return their error
// code instead, as posix_spawn does, must pass it explicitly.
[[noreturn]] void systemError(const std::string& what, int error = errno)
{
    throw std::system_error(error, std::generic_category(), what);
}


// One start of a program, in ms from its spawn.
struct Launch {
    double application = 0;  // to the application object made
    double shown = 0;        // to the window exposed and painted
    double exit = 0;         // to the process reaped after its event loop quit
};

class Launcher {
public:
    // Copies the caller's environment without the three variables set here, then appends the new
    // values, so no name occurs twice with competing values.
    explicit Launcher(const std::string& probe)
    {
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            // The "=" belongs to the prefix: QT_QPA_PLATFORMTHEME=... and other longer names still
            // pass through to the child.
            if (!entry.starts_with("QT_QPA_PLATFORM=") && !entry.starts_with("LD_PRELOAD=")
                && !entry.starts_with("WINDOW_PROBE_FD="))
                environment_.emplace_back(entry);
        }
        environment_.push_back("QT_QPA_PLATFORM=offscreen");
        environment_.push_back("LD_PRELOAD=" + probe);
        environment_.push_back("WINDOW_PROBE_FD=" + std::to_string(probeFd));
        // Pointers are taken only once environment_ is complete, because a later push_back could
        // reallocate it and leave them dangling. environment_ must stay unchanged from here on.
        for (std::string& entry : environment_)
            envp_.push_back(entry.data());
        envp_.push_back(nullptr);
    }

    // Runs the program once; its output goes to /dev/null when quiet.
    Launch run(const std::string& program, bool quiet)
    {
        std::array<int, 2> pipeFds{};
        // O_CLOEXEC closes both original ends in the child at exec. The duplicate made on probeFd
        // does not inherit the flag, so it is the one end of the pipe the program keeps.
        if (pipe2(pipeFds.data(), O_CLOEXEC) != 0)
            systemError("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end is never descriptor 3 already: the read end came first.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], probeFd);
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        // argv needs mutable char pointers, hence a local copy that outlives the spawn call.
        std::string programCopy = program;
        std::array<char*, 2> argv{programCopy.data(), nullptr};

        pid_t pid = 0;
        // Read just before the spawn, so process creation and the loading of shared libraries
        // count in all three times.
        const std::int64_t spawnNs = monotonicNs();
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp_.data());
        // The parent must also give up its own write end here; while it stayed open, the read loop
        // below would never see end of file.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (spawned != 0) {
            ::close(pipeFds[0]);
            systemError("cannot start " + program, spawned);
        }

        std::string report;
        // Gathers the report until end of file, since a pipe may deliver it in several pieces.
        // Interrupted calls are simply repeated.
        for (;;) {
            pollfd readable{pipeFds[0], POLLIN, 0};
            const int ready = poll(&readable, 1, launchTimeoutMs);
            if (ready == 0) {
                // The child is killed and reaped before the throw, so that a hung program leaves
                // neither a running process nor a zombie behind.
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                ::close(pipeFds[0]);
                throw std::runtime_error(program + " showed no window in time");
            }
            if (ready < 0 && errno == EINTR)
                continue;
            std::array<char, 256> buffer{};
            const ssize_t got = ::read(pipeFds[0], buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means that every write end is closed, normally because the program has ended. A
            // read error also ends the loop, and the checks below judge whatever text arrived.
            if (got <= 0)
                break;
            report.append(buffer.data(), static_cast<std::size_t>(got));
        }
        ::close(pipeFds[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                systemError("waitpid");
        const std::int64_t exitNs = monotonicNs();

        // Checked before the report is parsed: a program that crashed or failed gives no timing,
        // even if the probe had already written its numbers.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error(program + " did not end with status 0");
        // The report is three numbers separated by white space: two clock readings in nanoseconds
        // and a paint count. The readings are absolute, so they must come from the same clock as
        // spawnNs.
        std::istringstream fields(report);
        std::int64_t applicationNs = 0;
        std::int64_t shownNs = 0;
        int paints = 0;
        if (!(fields >> applicationNs >> shownNs >> paints))
            throw std::runtime_error(program + ": the probe reported nothing (is it loaded?)");
        if (paints == 0)
            throw std::runtime_error(program + ": the window was never painted");
        return {toMs(applicationNs - spawnNs), toMs(shownNs - spawnNs), toMs(exitNs - spawnNs)};
    }

private:
    std::vector<std::string> environment_;
    // Null-terminated, and pointing into the strings of environment_, which own the text.
    std::vector<char*> envp_;
};

// Interpolates linearly between the two nearest sorted values. For {1, 2, 3, 10} and q = 0.5 the
// position is 1.5, so the result lies halfway between 2 and 3, at 2.5. The values must not be
// empty, because size() - 1 would wrap around; q must lie in 0 to 1. The vector is taken by value
// so that sorting leaves the caller's order alone.
double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    // At q = 1 the position is already the last index, and the clamp keeps the upper neighbour
    // inside the vector.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return values[below] + (values[above] - values[below]) * fraction;
}

struct Series {
    std::string name;
    std::string program;
    std::vector<Launch> launches;

    // The pointer to member picks which of the three times to extract, so one function serves all
    // the rows.
    std::vector<double> field(double Launch::*member) const
    {
        std::vector<double> values;
        for (const Launch& launch : launches)
            values.push_back(launch.*member);
        return values;
    }
};

// The order of the quantiles (median, min, q1, q3, max) must match the column heading printed in
// main().
void printRow(const std::string& label, const std::vector<double>& values)
{
    std::cout << "  " << std::left << std::setw(26) << label << std::right << std::fixed
              << std::setprecision(1) << std::setw(8) << quantile(values, 0.5) << std::setw(8)
              << quantile(values, 0.0) << std::setw(8) << quantile(values, 0.25) << std::setw(8)
              << quantile(values, 0.75) << std::setw(8) << quantile(values, 1.0) << '\n';
}

// Takes the first three fields, the averages over 1, 5 and 15 minutes. If the file cannot be read
// the strings stay empty and only the blanks are returned.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    file >> one >> five >> fifteen;
    return one + ' ' + five + ' ' + fifteen;
}

// Needed for paths from the command line, since main() changes the working directory before it
// starts anything and a relative path would then point elsewhere.
std::string absolute(const std::string& path)
{
    return fs::absolute(path).string();
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 41;
    std::string program = DECAYFIT_PROGRAM;
    std::string bare = BARE_WINDOW_PROGRAM;
    std::string bareMenu = BARE_MENU_WINDOW_PROGRAM;
    std::vector<std::string> extras;
    std::string probe = WINDOW_PROBE_LIBRARY;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option(argv[i]);
        // Every option takes a value, so a last argument with none after it gets the usage text,
        // whatever it is.
        if (i + 1 == argc) {
            std::cerr << "usage: " << argv[0]
                      << " [--runs N] [--program PATH] [--bare PATH] [--bare-menu PATH]"
                         " [--probe PATH] [--extra PATH]...\n";
            return 2;
        }
        // Consumes the value together with its option. For --runs, atoi gives 0 for text that is
        // no number, which the lower bound turns into 1, so quantile() never meets an empty
        // series.
        const char* value = argv[++i];
        if (option == "--runs")
            runs = std::max(1, std::atoi(value));
        else if (option == "--program")
            program = absolute(value);
        else if (option == "--bare")
            bare = absolute(value);
        else if (option == "--bare-menu")
            bareMenu = absolute(value);
        else if (option == "--extra")
            extras.push_back(absolute(value));
        else if (option == "--probe")
            probe = absolute(value);
        else {
            std::cerr << "unknown option " << option << '\n';
            return 2;
        }
    }

    try {
        const decayfit::testing::ScratchFolder folder;
        for (const char* name : {"input_ba.txt", "input_p.txt"})
            std::ofstream(folder.path() / name).close();
        // The spawned programs inherit this directory and so find the sample files there.
        fs::current_path(folder.path());

        Launcher launcher(probe);
        // The positions matter: the ratios below take series[1] and series[2] as the two bare
        // windows, so extra programs may only be appended.
        std::vector<Series> series{{"decayfit", program, {}},
                                   {"bare window", bare, {}},
                                   {"bare window with a menu bar", bareMenu, {}}};
        for (const std::string& extra : extras)
            series.push_back({fs::path(extra).filename().string(), extra, {}});
        const std::string loadBefore = loadAverage();
        // Warm-up starts (disk and font caches); the first one shows any output.
        for (int i = 0; i < 3; ++i)
            for (const Series& s : series)
                launcher.run(s.program, i != 0);
        // In turn, so that a change of the machine's load hits both alike.
        for (int i = 0; i < runs; ++i)
            for (Series& s : series)
                s.launches.push_back(launcher.run(s.program, true));
        const std::string loadAfter = loadAverage();

        std::cout << runs << " starts each, offscreen; load average " << loadBefore << " before, "
                  << loadAfter << " after (" << std::thread::hardware_concurrency() << " CPUs)\n"
                  << "ms from spawn                  median     min      q1      q3     max\n";
        for (const Series& s : series) {
            std::cout << s.name << '\n';
            printRow("application object", s.field(&Launch::application));
            printRow("window shown", s.field(&Launch::shown));
            printRow("process ended", s.field(&Launch::exit));
        }
        // Medians serve as the reference because a few slow starts barely move them.
        const double bareShown = quantile(series[1].field(&Launch::shown), 0.5);
        const double bareMenuShown = quantile(series[2].field(&Launch::shown), 0.5);
        std::cout << std::left << std::setw(32) << "median window shown relative to" << std::right
                  << std::setw(13) << "bare window" << std::setw(29)
                  << "bare window with a menu bar" << '\n'
                  << std::setprecision(2);
        // Each median is divided by both references: 30 ms against a bare 20 ms prints 1.50, and
        // the bare window's own row shows 1.00 in the first column. Fixed notation is still in
        // force from printRow(), so the precision of 2 means two decimals.
        for (const Series& s : series) {
            const double shown = quantile(s.field(&Launch::shown), 0.5);
            std::cout << "  " << std::left << std::setw(30) << s.name << std::right << std::setw(13)
                      << shown / bareShown << std::setw(29) << shown / bareMenuShown << '\n';
        }
        std::cout << "(goal: decayfit at most 1.3 times the bare window)\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
