// The plot module's one entry: writePlotFiles() behind PlotModule; it says
// every failure, running out of memory too, as a message.
#include "plot/plot_module.h"

#include "plot/plot_files.h"

namespace {

class QtPlotModule final : public decayfit::PlotModule {
public:
    std::optional<std::string> writeFiles(const decayfit::PlotRequest& request) const override
    {
        return decayfit::writePlotFiles(request);
    }
};

}  // namespace

extern "C" const decayfit::PlotModule& decayfit_plot_module()
{
    static const QtPlotModule module;
    return module;
}
