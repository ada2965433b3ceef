// The plot module's one entry: writePlotFiles() behind PlotModule, with every
// failure, running out of memory too, said as a message.
#include "plot/plot_module.h"

#include <new>

#include "plot/plot_files.h"

namespace {

class QtPlotModule final : public decayfit::PlotModule {
public:
    std::optional<std::string> writeFiles(const decayfit::PlotRequest& request) const override
    {
        try {
            return decayfit::writePlotFiles(request);
        } catch (const std::bad_alloc&) {
            return "Не удалось записать графики: не хватило памяти";
        } catch (...) {
            return "Не удалось записать графики: внутренняя ошибка";
        }
    }
};

}  // namespace

extern "C" const decayfit::PlotModule& decayfit_plot_module()
{
    static const QtPlotModule module;
    return module;
}
