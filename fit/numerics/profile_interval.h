// The ends of a parameter's profile-likelihood interval: where -2 ln L,
// maximised over the other parameters at each value of this one, has risen
// by a given amount over its minimum.
#pragma once

#include <functional>
#include <optional>

namespace decayfit {

// chi^2(0.95, 1): the rise of -2 ln L at the ends of a 95 % interval.
inline constexpr double profileRise95 = 3.841458820694124;

// The search for the ends: from the estimate, steps of sqrt(rise) sigma,
// doubled until the rise is passed, then the root, within `floor` and
// `ceiling` (the parameter's range).
struct ProfileSearch {
    double estimate = 0.0;
    double sigma = 0.0;  // the estimate's error from the information: the first step
    double rise = profileRise95;
    double floor = 0.0;
    double ceiling = 0.0;
};

struct ProfileEnds {
    // Each end, or nothing where -2 ln L does not rise so far before the
    // floor or the ceiling: the interval is open on that side.
    std::optional<double> below;
    std::optional<double> above;
    // False where the profile could not be evaluated at some value (its fit
    // failed): the ends are then not known at all.
    bool evaluated = true;
    int evaluations = 0;  // profile fits made
};

// `excess(v)`: -2 ln L of the profile at v less its minimum (at the
// estimate), or NaN where the fit at v fails. The ends are found to about
// 1e-12 of their value.
ProfileEnds profileEnds(const std::function<double(double)>& excess, const ProfileSearch& search);

}  // namespace decayfit
