// Fuzz target: the command line's parser over arguments from the fuzzer's
// bytes (split at NUL bytes, at most 64), after the program's own name.
//
// Whatever the arguments, the parser returns (no exception) one of its four
// modes, and:
// - a wrong command line's message starts with "decayfit: ", ends with the
//   line that points to --help, is valid UTF-8 and holds no byte that could
//   drive a terminal (every byte of an argument shown is escaped);
// - a fit names at least one file, each one of the arguments; a title and a
//   time unit within what a graph shows;
// - help and version go to standard output, the window takes no file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "fit/output/decay_plot.h"
#include "fuzz/fuzz_property.h"
#include "runtime/cp1251.h"
#include "runtime/shown_text.h"

using namespace decayfit;

namespace {

using fuzzing::fail;
using fuzzing::require;

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Character character = decodeUtf8(text.substr(i));
        if (character.length == 0)
            return false;
        i += character.length;
    }
    return true;
}

// A byte that a terminal takes for a command: C0 controls but the line
// break, DEL, and the C1 controls as UTF-8.
bool drivesATerminal(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

std::size_t characters(std::string_view utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments{"decayfit"};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= bytes.size() && arguments.size() <= 64;) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        arguments.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const CommandLine line = parseCommandLine(static_cast<int>(arguments.size()), argv.data());
    switch (line.mode) {
    case CommandLine::Mode::Error: {
        const std::string_view message = line.message;
        const std::string_view end = "\nСправка о параметрах: decayfit --help\n";
        require(message.starts_with("decayfit: ") && message.ends_with(end),
                "a wrong command line's message of another form");
        require(isValidUtf8(message), "a message that is not UTF-8");
        require(!drivesATerminal(message), "a message with a byte that drives a terminal");
        break;
    }
    case CommandLine::Mode::Fit:
        require(!line.fit.files.empty(), "a fit of no file");
        for (const std::string& file : line.fit.files) {
            bool given = false;
            for (std::size_t k = 1; k < arguments.size(); ++k)
                given = given || arguments[k] == file;
            require(given, "a file that is not one of the arguments");
        }
        require(characters(shownText(line.fit.plotTitle)) <= plotTitleLimit
                    && characters(shownText(line.fit.analysis.timeUnit)) <= plotTimeUnitLimit,
                "a title or a time unit beyond what a graph shows");
        break;
    case CommandLine::Mode::Message:
        require(line.message.starts_with("decayfit ") || line.message.starts_with("Запуск:"),
                "a message that is neither the version nor the help");
        break;
    case CommandLine::Mode::Open:
        for (const std::string& file : line.openFiles) {
            bool given = false;
            for (std::size_t k = 1; k < arguments.size(); ++k)
                given = given || arguments[k] == file;
            require(given, "a window's file that is not one of the arguments");
        }
        break;
    case CommandLine::Mode::Window:
        break;
    }
    return 0;
}
