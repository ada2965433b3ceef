#include "fit/numerics/profile_interval.h"

#include <algorithm>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace decayfit {

namespace {

// Doublings of the first step before the floor or the ceiling must have come.
constexpr int maxSteps = 80;
// Halvings towards the estimate where the far point's likelihood is 0.
constexpr int maxHalvings = 200;
// Bits of the root's agreement with the true end: about 1e-12 relative.
constexpr int rootBits = 40;
constexpr std::uintmax_t maxRootSteps = 60;

struct End {
    std::optional<double> value;
    bool evaluated = true;
};

// The end on one side (`direction` +1 or -1).
End findEnd(const std::function<double(double)>& excess, const ProfileSearch& s, double direction,
            int& evaluations)
{
    // The signed root of the rise less that of the target: close to linear
    // in the parameter where the likelihood is close to normal, so that the
    // root finder needs few profile fits.
    const double target = std::sqrt(s.rise);
    const auto distance = [&](double v) {
        ++evaluations;
        const double e = excess(v);
        return std::isnan(e) ? e : std::sqrt(std::max(e, 0.0)) - target;
    };
    const double limit = direction > 0.0 ? s.ceiling : s.floor;
    double step = target * s.sigma;
    if (!(step > 0.0) || !std::isfinite(step))
        return {std::nullopt, false};
    double inner = s.estimate;
    double innerDistance = -target;
    for (int k = 0; k < maxSteps; ++k) {
        double outer = inner + direction * step;
        const bool atLimit = direction > 0.0 ? !(outer < limit) : !(outer > limit);
        if (atLimit)
            outer = limit;
        double outerDistance = distance(outer);
        // A point whose likelihood is 0 (a mean of 0 under a count) lies
        // beyond the end: come back towards the estimate until it is not.
        for (int h = 0; h < maxHalvings && std::isinf(outerDistance); ++h) {
            outer = 0.5 * (inner + outer);
            outerDistance = distance(outer);
        }
        if (std::isnan(outerDistance) || std::isinf(outerDistance))
            return {std::nullopt, false};
        if (outerDistance >= 0.0) {
            // Within the bracket every profile fit must succeed.
            const auto inBracket = [&](double v) {
                const double d = distance(v);
                if (!std::isfinite(d))
                    throw std::domain_error("profile fit failed inside the bracket");
                return d;
            };
            try {
                std::uintmax_t steps = maxRootSteps;
                const auto [a, b] = boost::math::tools::toms748_solve(
                    inBracket, std::min(inner, outer), std::max(inner, outer),
                    direction > 0.0 ? innerDistance : outerDistance,
                    direction > 0.0 ? outerDistance : innerDistance,
                    boost::math::tools::eps_tolerance<double>(rootBits), steps);
                return {0.5 * (a + b), true};
            } catch (const std::exception&) {
                return {std::nullopt, false};
            }
        }
        if (atLimit)
            return {std::nullopt, true};
        inner = outer;
        innerDistance = outerDistance;
        step *= 2.0;
    }
    return {std::nullopt, true};
}

}  // namespace

ProfileEnds profileEnds(const std::function<double(double)>& excess, const ProfileSearch& search)
{
    ProfileEnds out;
    const End below = findEnd(excess, search, -1.0, out.evaluations);
    const End above = findEnd(excess, search, 1.0, out.evaluations);
    out.below = below.value;
    out.above = above.value;
    out.evaluated = below.evaluated && above.evaluated;
    return out;
}

}  // namespace decayfit
