/*
 * Each function builds its Russian phrase on its own and keeps no state; only the p-value takes
 * its digits from formatRounded().
 */
#include "fit/text/figure_words.h"

#include "fit/text/measured_text.h"

namespace decayfit {

std::string degreesOfFreedom(std::size_t dof)
{
    // The last digit picks the form, except that 11 to 14 take the third: 21 gives "степень", 22
    // "степени", 11 and 12 "степеней".
    const std::size_t last = dof % 10;
    const std::size_t lastTwo = dof % 100;
    const char* word = last == 1 && lastTwo != 11                  ? "степень"
        : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? "степени"
                                                                   : "степеней";
    return std::to_string(dof) + " " + word + " свободы";
}

std::string pValueText(double p)
{
    // formatRounded() would turn 0 into a bare "0", so that case gets a bound instead.
    return p > 0.0 ? "p = " + formatRounded(p, 3) : std::string("p < 10⁻³⁰⁷");
}

std::string undefinedBecause(const char* reason)
{
    return std::string("не определено (") + reason + ")";
}

std::string sampleList(const std::vector<std::size_t>& samples)
{
    constexpr std::size_t shown = 20;
    std::string text = "№ ";
    for (std::size_t i = 0; i < samples.size() && i < shown; ++i)
        text += (i ? ", " : "") + std::to_string(samples[i] + 1);
    // With 23 samples, 20 are named and "и ещё 3" follows; an empty list leaves "№ " alone.
    if (samples.size() > shown)
        text += " и ещё " + std::to_string(samples.size() - shown);
    return text;
}

std::string sampleNumbers(const std::vector<std::size_t>& samples)
{
    std::string text;
    for (const std::size_t k : samples)
        text += (text.empty() ? "" : " ") + std::to_string(k + 1);
    return text;
}

}  // namespace decayfit
