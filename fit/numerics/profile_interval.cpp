#include "fit/numerics/profile_interval.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace decayfit {

namespace {

// Doublings of the first step before the floor or the ceiling must have come.
constexpr int maxSteps = 80;
// Halvings towards the estimate where the far point's likelihood is 0.
constexpr int maxHalvings = 60;
// The root is taken where the signed root is this close to its target, or
// the bracket this narrow (relative): -2 ln L of 32767 counts of 40000 is
// known to about 1e-5 of its rise, and an end to 1e-6 of sigma is far
// within the digits a quote keeps.
constexpr double rootTolerance = 1e-6;
constexpr double bracketTolerance = 1e-12;
constexpr int maxRootSteps = 100;

struct End {
    std::optional<double> value;
    bool evaluated = true;
};

// The root of `distance` between a point below it and one at or above it,
// by the secant steps of regula falsi, with the Illinois rule's halving of
// the end that stays. Where the likelihood is close to normal the signed
// root is close to linear and two or three steps reach the end; Boost's
// TOMS 748 took six or more, and the --fit benchmark's profile fits with
// them (32767 samples: 2.2 ms of 9).
End rootBetween(const std::function<double(double)>& distance, double a, double fa, double b,
                double fb, double target)
{
    int kept = 0;  // which end the last two steps kept: -1 a, +1 b
    for (int step = 0; step < maxRootSteps; ++step) {
        if (std::fabs(fb) <= rootTolerance * target)
            return {b, true};
        if (std::fabs(fa) <= rootTolerance * target)
            return {a, true};
        if (std::fabs(b - a) <= bracketTolerance * std::max(std::fabs(a), std::fabs(b)))
            return {std::fabs(fa) < std::fabs(fb) ? a : b, true};
        const double c = b - fb * (b - a) / (fb - fa);
        if (!std::isfinite(c) || c == a || c == b)
            return {0.5 * (a + b), true};
        const double fc = distance(c);
        if (!std::isfinite(fc))
            return {std::nullopt, false};
        if ((fc < 0.0) == (fa < 0.0)) {
            a = c;
            fa = fc;
            if (kept == 1)
                fb *= 0.5;
            kept = 1;
        } else {
            b = c;
            fb = fc;
            if (kept == -1)
                fa *= 0.5;
            kept = -1;
        }
    }
    return {0.5 * (a + b), true};
}

// A point beyond which the likelihood is 0, met on the way out: the
// search closes in on it and stops this close (in sigma), the rise to
// infinity lying between.
constexpr double wallTolerance = 1e-6;
// Profile fits on one side before the search gives up: a normal likelihood
// takes a dozen, a wall or a long ridge a few dozen.
constexpr int maxEvaluations = 150;

// The end on one side (`direction` +1 or -1).
End findEnd(const std::function<double(double)>& excess, const ProfileSearch& s, double direction,
            int& evaluations)
{
    // The signed root of the rise less that of the target: close to linear
    // in the parameter where the likelihood is close to normal, so that the
    // root finder needs few profile fits.
    const double target = std::sqrt(s.rise);
    const int budget = evaluations + maxEvaluations;
    const auto distance = [&](double v) {
        if (evaluations >= budget)
            return std::numeric_limits<double>::quiet_NaN();
        ++evaluations;
        const double e = excess(v);
        return std::isnan(e) ? e : std::sqrt(std::max(e, 0.0)) - target;
    };
    double limit = direction > 0.0 ? s.ceiling : s.floor;
    bool limitIsWall = false;
    double step = target * s.sigma;
    if (!(step > 0.0) || !std::isfinite(step))
        return {std::nullopt, false};
    double inner = s.estimate;
    double innerDistance = -target;
    for (int k = 0; k < maxSteps; ++k) {
        if (limitIsWall && std::fabs(limit - inner) <= wallTolerance * s.sigma)
            return {0.5 * (inner + limit), true};
        double outer = inner + direction * step;
        const bool atLimit = direction > 0.0 ? !(outer < limit) : !(outer > limit);
        if (atLimit)
            outer = limitIsWall ? 0.5 * (inner + limit) : limit;
        double outerDistance = distance(outer);
        // A point whose likelihood is 0 (a mean of 0 under a count) lies
        // beyond the end: come back towards the estimate until it is not,
        // and go no further than that point from then on.
        for (int h = 0; h < maxHalvings && std::isinf(outerDistance); ++h) {
            limit = outer;
            limitIsWall = true;
            outer = 0.5 * (inner + outer);
            outerDistance = distance(outer);
        }
        if (std::isnan(outerDistance) || std::isinf(outerDistance))
            return {std::nullopt, false};
        if (outerDistance >= 0.0)
            return rootBetween(distance, inner, innerDistance, outer, outerDistance, target);
        if (atLimit && !limitIsWall)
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
