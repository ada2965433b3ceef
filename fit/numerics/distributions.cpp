#include "fit/numerics/distributions.h"

#include <cmath>
// Boost.Math 1.74 (Debian 12) includes <iostream> in tools/roots.hpp, under
// gamma.hpp and beta.hpp alike, for a trace (BOOST_MATH_INSTRUMENT) never
// turned on here; with the libstdc++ of GCC 12 that sets up the standard
// streams in every process the program starts, the window's too (0.26 MB of
// its memory, bench/README.md). No narrower header gives the incomplete gamma
// or beta, so <iostream> is marked as included: nothing here uses a stream.
// From GCC 13 on, libstdc++ sets the streams up itself, whoever includes it.
#if defined(__GLIBCXX__) && _GLIBCXX_RELEASE < 13 && !defined(BOOST_MATH_INSTRUMENT)
// The guard is libstdc++'s own name, reserved to it: set on purpose.
#define _GLIBCXX_IOSTREAM 1  // NOLINT(bugprone-reserved-identifier)
#endif
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <stdexcept>

namespace decayfit {

namespace {

namespace policies = boost::math::policies;
// A result beyond the range of double is infinite, not an exception.
using BeyondDouble = policies::policy<policies::overflow_error<policies::ignore_error>>;

}  // namespace

double studentTQuantile(double p, double dof)
{
    // Boost would take an infinite dof as the normal distribution; the
    // statistics never need that, and a caller passing one has made a mistake.
    if (!(p > 0.0 && p < 1.0) || !(dof > 0.0) || !std::isfinite(dof))
        throw std::domain_error("studentTQuantile: needs 0 < p < 1 and dof > 0");
    const double q = p < 0.5 ? p : 1.0 - p;  // exact for p >= 1/2
    if (q < 0.25)
        return boost::math::quantile(
            boost::math::students_t_distribution<double, BeyondDouble>(dof), p);
    // Near the median Boost's quantile inverts I_x(nu/2, 1/2) at x near 1 and
    // loses digits (1.8e-7 relative at nu = 4, p = 0.5000001). There the
    // central probability P(|T| < t) = 1 - 2q = I_y(1/2, nu/2), y = t^2 / (nu + t^2),
    // is inverted instead; Boost gives y and 1 - y, each to its last digits.
    double rest = 0.0;  // 1 - y
    const double y = boost::math::ibeta_inv(0.5, dof / 2.0, 1.0 - 2.0 * q, &rest, BeyondDouble());
    const double t = std::sqrt(dof * (y / rest));
    return p < 0.5 ? -t : t;
}

double chiSquaredUpperTail(double x, double dof)
{
    // Far below its dof (chi^2 = 1e-10 with 32765 degrees of freedom) Boost
    // meets a gamma function beyond double on its way to a p of 1.
    return boost::math::cdf(boost::math::complement(
        boost::math::chi_squared_distribution<double, BeyondDouble>(dof), x));
}

}  // namespace decayfit
