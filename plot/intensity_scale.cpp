#include "plot/intensity_scale.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "fit/text/measured_text.h"

namespace decayfit {

namespace {

// A tick as an exact decimal, digits * 10^exponent, so that its label is exact.
struct Decimal {
    long long digits;
    int exponent;
    double value() const { return static_cast<double>(digits) * std::pow(10.0, exponent); }
    // Adding the exponent stays finite where value() would overflow. The digits must be positive.
    double log() const { return std::log10(static_cast<double>(digits)) + exponent; }
};

struct Candidate {
    std::vector<Decimal> ticks;  // the axis' ends are the first and the last
};

// Ticks at m * 10^e for the mantissas given, from the largest tick <= low to
// the smallest >= high.
std::optional<Candidate> perDecade(double low, double high, const std::vector<int>& mantissas,
                                   int decadeStep)
{
    Candidate c;
    // One spare step on each side, so that ticks beyond both bounds exist even if the logarithm
    // rounds the wrong way.
    const int first =
        static_cast<int>(std::floor(std::log10(low) / decadeStep)) * decadeStep - decadeStep;
    const int last =
        static_cast<int>(std::ceil(std::log10(high) / decadeStep)) * decadeStep + decadeStep;
    for (int e = first; e <= last; e += decadeStep)
        for (const int m : mantissas)
            c.ticks.push_back({m, e});
    // Keep the ticks from the last one at or below `low` to the first at or above `high`.
    const auto below = [&](const Decimal& d) { return d.value() <= low; };
    const auto from = std::find_if(c.ticks.rbegin(), c.ticks.rend(), below);
    const auto to = std::find_if(c.ticks.begin(), c.ticks.end(),
                                 [&](const Decimal& d) { return d.value() >= high; });
    if (from == c.ticks.rend() || to == c.ticks.end())
        return std::nullopt;
    // base() points one past the tick found, hence the - 1. With mantissas 1, 2, 5 the range 30 to
    // 4000 keeps 20, 50, 100 and so on up to 5000.
    c.ticks = std::vector<Decimal>(from.base() - 1, to + 1);
    return c;
}

// Ticks at multiples of step = m * 10^e, none of them 0.
std::optional<Candidate> evenSteps(double low, double high, int m, int e)
{
    const double step = m * std::pow(10.0, e);
    // The tiny factors count a bound that rounding put just off a multiple as lying on it, which
    // saves a needless extra step.
    const auto first = static_cast<long long>(std::floor(low / step * (1.0 + 1e-12)));
    const auto last = static_cast<long long>(std::ceil(high / step * (1.0 - 1e-12)));
    // A first multiple of 0 has no logarithm, so such a step is refused.
    if (first < 1 || last - first > 40)
        return std::nullopt;
    Candidate c;
    for (long long j = first; j <= last; ++j)
        c.ticks.push_back({j * m, e});
    return c;
}

}  // namespace

std::string plainNumber(long long digits, int exponent)
{
    std::string text = std::to_string(digits < 0 ? -digits : digits);
    const int magnitude = static_cast<int>(text.size()) - 1 + exponent;
    if (digits != 0 && (magnitude > 15 || magnitude < -9)) {
        // Too long in full: a mantissa with the trailing zeros dropped.
        while (text.size() > 1 && text.back() == '0') {
            text.pop_back();
            ++exponent;
        }
        const int power = exponent + static_cast<int>(text.size()) - 1;
        std::string mantissa = text.substr(0, 1);
        if (text.size() > 1)
            mantissa += "." + text.substr(1);
        return (digits < 0 ? "−" : "") + mantissa + "·10" + superscriptNumber(power);
    }
    if (exponent >= 0) {
        text += std::string(static_cast<std::size_t>(exponent), '0');
    } else {
        const auto places = static_cast<std::size_t>(-exponent);
        if (text.size() <= places)
            text.insert(0, places - text.size() + 1, '0');
        text.insert(text.size() - places, ".");
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    const std::size_t point = std::min(text.find('.'), text.size());
    if (point >= 5)
        for (std::size_t k = point; k > 3; k -= 3)
            text.insert(k - 3, " ");
    return (digits < 0 ? "−" : "") + text;
}

IntensityScale intensityScale(double low, double high, double pad)
{
    const auto span = [](const Candidate& c) {
        return c.ticks.back().log() - c.ticks.front().log();
    };
    // Takes the logarithms of the values themselves, not of the widened bounds, so the pad is
    // measured from the real data.
    const auto acceptable = [&](const Candidate& c, double lowLog, double highLog) {
        if (c.ticks.size() < 5)
            return false;
        const double length = span(c);
        if (!(length > 0.0) || lowLog - c.ticks.front().log() < pad * length
            || c.ticks.back().log() - highLog < pad * length)
            return false;
        for (std::size_t k = 1; k < c.ticks.size(); ++k)
            if (c.ticks[k].log() - c.ticks[k - 1].log() < 0.1 * length)
                return false;
        return true;
    };
    std::optional<Candidate> best;
    const double lowLog = std::log10(low);
    const double highLog = std::log10(high);
    const auto consider = [&](std::optional<Candidate> c) {
        // On a tie the earlier candidate stays, so the order of the calls below matters.
        if (c && acceptable(*c, lowLog, highLog) && (!best || span(*c) < span(*best) - 1e-12))
            best = std::move(c);
    };
    // The ends move outwards by the pad of the widest axis that could be chosen.
    for (const double widen : {0.0, 1.0, 3.0, 10.0}) {
        // The + 1.0 gives a single value (low equal to high) some reach too. For 10 to 1000 and a
        // pad of 0.05, widen 1 moves each end by 0.05 * 3 = 0.15 decades.
        const double reach = widen * pad * (highLog - lowLog + 1.0);
        const double a = std::pow(10.0, lowLog - reach);
        const double b = std::pow(10.0, highLog + reach);
        for (const int decades : {50, 20, 10, 5, 2, 1})
            consider(perDecade(a, b, {1}, decades));
        consider(perDecade(a, b, {1, 2, 5}, 1));
        const int top = static_cast<int>(std::floor(highLog));
        for (int e = top; e >= top - 8; --e)
            for (const int m : {5, 2, 1})
                consider(evenSteps(a, b, m, e));
        if (best)
            break;
    }
    if (!best) {
        // Values beyond any candidate (a span of hundreds of decades): whole decades.
        best = Candidate{};
        const int first = static_cast<int>(std::floor(lowLog)) - 1;
        const int last = std::max(static_cast<int>(std::ceil(highLog)) + 1, first + 4);
        const int step = std::max(1, (last - first) / 8);
        // Running step - 1 past last makes the final tick reach it: first -1 and last 20 give step
        // 2 and a final tick at 21.
        for (int e = first; e <= last + step - 1; e += step)
            best->ticks.push_back({1, e});
    }
    IntensityScale scale{best->ticks.front().value(), best->ticks.back().value(), {}};
    for (const Decimal& d : best->ticks)
        scale.ticks.push_back({d.value(), plainNumber(d.digits, d.exponent)});
    return scale;
}

}  // namespace decayfit
