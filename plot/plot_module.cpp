// The plot module's entry point: the C call around writePlotFiles(), which
// keeps every C++ exception and every Qt object inside the module.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "plot/decay_plot.h"
#include "plot/plot_files.h"

namespace {

// The message, cut at a character boundary when the buffer is too small.
void copyMessage(const std::string& text, char* message, std::size_t messageSize)
{
    if (message == nullptr || messageSize == 0)
        return;
    std::size_t length = std::min(text.size(), messageSize - 1);
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0U) == 0x80U)
            --length;
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
}

}  // namespace

extern "C" int decayfit_write_plots_v1(const decayfit::DecayPlot* plots, std::size_t count,
                                       const char* path, char* message, std::size_t messageSize)
{
    std::optional<std::string> error;
    try {
        if (path == nullptr || (plots == nullptr && count > 0))
            error = "Внутренняя ошибка: графики вызваны без файла или без данных";
        else
            error = decayfit::writePlotFiles(std::span(plots, count), path);
    } catch (const std::bad_alloc&) {
        error = "Не удалось записать графики: не хватило памяти";
    } catch (...) {
        error = "Не удалось записать графики: внутренняя ошибка";
    }
    copyMessage(error.value_or(std::string()), message, messageSize);
    return error ? 1 : 0;
}
