// The plot module's one entry: writePlotFiles() behind PlotModule, with every
// failure, running out of memory too, said as a message.
#include "plot/plot_module.h"

#include <new>

#include "plot/plot_files.h"
#include "runtime/run_time_error.h"

namespace {

class QtPlotModule final : public decayfit::PlotModule {
public:
    std::optional<std::string> writeFiles(const decayfit::PlotRequest& request) const override
    {
        // The graphs' path, or the summary's where there are no graphs.
        const std::string& path =
            request.plots.empty() && request.summary ? request.summaryPath : request.path;
        try {
            return decayfit::writePlotFiles(request);
        } catch (const std::bad_alloc&) {
            return "Не удалось записать графики " + decayfit::inQuotes(path)
                + ": недостаточно памяти";
        } catch (...) {
            return "Не удалось записать графики " + decayfit::inQuotes(path)
                + ": внутренняя ошибка";
        }
    }
};

}  // namespace

extern "C" const decayfit::PlotModule& decayfit_plot_module()
{
    static const QtPlotModule module;
    return module;
}
