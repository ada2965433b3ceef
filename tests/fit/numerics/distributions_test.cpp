// The distributions behind the statistics: Student's t quantile against the
// reference script and closed forms, and the chi^2 upper tail against its
// closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include "fit/numerics/distributions.h"
#include "tests/fit/numerics/statistics_reference.h"

using namespace decayfit;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::string text(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

class QuantileReference : public ::testing::TestWithParam<reference::QuantileCase> {};

TEST_P(QuantileReference, AgreesToTheLastDigits)
{
    const reference::QuantileCase& c = GetParam();
    const double t = studentTQuantile(c.p, c.dof);
    EXPECT_TRUE(reference::agrees(t, c.value, 1e-13)) << text(t) << ", reference " << text(c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuantileReference, ::testing::ValuesIn(reference::load().quantiles),
                         [](const auto& info) { return info.param.name; });

// Student's t quantiles in closed form: nu = 1 is Cauchy's, nu = 2 and 4
// have algebraic ones.
double closedFormQuantile(double dof, double p)
{
    const double pi = std::acos(-1.0);
    if (dof == 1)
        return std::tan(pi * (p - 0.5));
    if (dof == 2)
        return (2.0 * p - 1.0) / std::sqrt(2.0 * p * (1.0 - p));
    const double alpha = 4.0 * p * (1.0 - p);
    const double q = std::cos(std::acos(std::sqrt(alpha)) / 3.0) / std::sqrt(alpha);
    return std::copysign(2.0 * std::sqrt(q - 1.0), p - 0.5);
}

struct ClosedQuantileCase {
    const char* name;
    double dof;
    double p;
};

void PrintTo(const ClosedQuantileCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuantileClosedForm : public ::testing::TestWithParam<ClosedQuantileCase> {};

// The closed forms lose a few hundred units in the last place where the
// tangent runs steep (p = 0.999, t = 318); 1e-12 leaves room for that.
TEST_P(QuantileClosedForm, Agrees)
{
    const ClosedQuantileCase& c = GetParam();
    const double expected = closedFormQuantile(c.dof, c.p);
    EXPECT_NEAR(studentTQuantile(c.p, c.dof), expected, 1e-12 * std::fabs(expected) + 1e-15);
    // The other tail, which the closed forms take from the same rounded p.
    const double other = closedFormQuantile(c.dof, 1.0 - c.p);
    EXPECT_NEAR(studentTQuantile(1.0 - c.p, c.dof), other, 1e-12 * std::fabs(other) + 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Exact, QuantileClosedForm,
                         ::testing::Values(ClosedQuantileCase{"nu1_median", 1, 0.5},
                                           ClosedQuantileCase{"nu1_p0975", 1, 0.975},
                                           ClosedQuantileCase{"nu1_quartile", 1, 0.75},
                                           ClosedQuantileCase{"nu1_p0999", 1, 0.999},
                                           ClosedQuantileCase{"nu1_p0001", 1, 0.001},
                                           ClosedQuantileCase{"nu2_p0975", 2, 0.975},
                                           ClosedQuantileCase{"nu2_p06", 2, 0.6},
                                           ClosedQuantileCase{"nu2_p1e6", 2, 1e-6},
                                           ClosedQuantileCase{"nu4_p0975", 4, 0.975},
                                           ClosedQuantileCase{"nu4_p09", 4, 0.9},
                                           ClosedQuantileCase{"nu4_p0999", 4, 0.999},
                                           ClosedQuantileCase{"nu1_near_median", 1, 0.5000001},
                                           ClosedQuantileCase{"nu2_near_median", 2, 0.5000001}),
                         [](const auto& info) { return std::string(info.param.name); });

struct QuantileDomainCase {
    const char* name;
    double p;
    double dof;
};

void PrintTo(const QuantileDomainCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuantileDomain : public ::testing::TestWithParam<QuantileDomainCase> {};

TEST_P(QuantileDomain, Throws)
{
    const QuantileDomainCase& c = GetParam();
    EXPECT_THROW(studentTQuantile(c.p, c.dof), std::domain_error);
}

INSTANTIATE_TEST_SUITE_P(Outside, QuantileDomain,
                         ::testing::Values(QuantileDomainCase{"p_0", 0.0, 5},
                                           QuantileDomainCase{"p_1", 1.0, 5},
                                           QuantileDomainCase{"p_negative", -0.5, 5},
                                           QuantileDomainCase{"p_nan", nan, 5},
                                           QuantileDomainCase{"dof_0", 0.975, 0},
                                           QuantileDomainCase{"dof_negative", 0.975, -3},
                                           QuantileDomainCase{"dof_nan", 0.975, nan},
                                           QuantileDomainCase{"dof_infinite", 0.975, inf}),
                         [](const auto& info) { return std::string(info.param.name); });

// P(chi^2_nu >= x) in closed form: for even nu, e^(-x/2) times the first nu/2
// terms of the series of e^(x/2); for odd nu, erfc(sqrt(x/2)) and a sum of
// odd powers of sqrt(x).
double chiSquaredTail(double x, std::size_t dof)
{
    const double half = x / 2.0;
    if (dof % 2 == 0) {
        double term = 1.0;
        double sum = 1.0;
        for (std::size_t k = 1; k < dof / 2; ++k) {
            term *= half / static_cast<double>(k);
            sum += term;
        }
        return std::exp(-half) * sum;
    }
    const double root = std::sqrt(x);
    double tail = std::erfc(root / std::sqrt(2.0));
    double term = root * std::sqrt(2.0 / std::acos(-1.0)) * std::exp(-half);
    for (std::size_t k = 1; k < (dof + 1) / 2; ++k) {
        tail += term;
        term *= x / static_cast<double>(2 * k + 1);
    }
    return tail;
}

struct TailCase {
    const char* name;
    double x;
    std::size_t dof;
};

void PrintTo(const TailCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChiSquaredTail : public ::testing::TestWithParam<TailCase> {};

// The closed forms lose a few units in the last place in their sums; far in
// the tail (p near 1e-20) the terms' rounding stays relative.
TEST_P(ChiSquaredTail, AgreesWithTheClosedForm)
{
    const TailCase& c = GetParam();
    const double expected = chiSquaredTail(c.x, c.dof);
    EXPECT_NEAR(chiSquaredUpperTail(c.x, static_cast<double>(c.dof)), expected, 1e-12 * expected);
}

INSTANTIATE_TEST_SUITE_P(
    Exact, ChiSquaredTail,
    ::testing::Values(TailCase{"nu1_at_0", 0.0, 1}, TailCase{"nu1_median", 0.4549364231195724, 1},
                      TailCase{"nu1_far", 60.0, 1}, TailCase{"nu2_at_2", 2.0, 2},
                      TailCase{"nu2_far", 100.0, 2}, TailCase{"nu3_at_3", 3.0, 3},
                      TailCase{"nu4_small", 0.01, 4}, TailCase{"nu5_at_11", 11.07, 5},
                      TailCase{"nu6_at_17", 17.7, 6}, TailCase{"nu28_at_30", 30.0, 28},
                      TailCase{"nu29_far", 120.0, 29}),
    [](const auto& info) { return std::string(info.param.name); });

// A statistic far below its degrees of freedom, as a fit exactly on the law
// of a large file gives it: the tail is all of the distribution.
TEST(ChiSquaredTail, FarBelowItsDegreesOfFreedomIsOne)
{
    for (const double x : {0.0, 1e-300, 1e-10, 0.5})
        EXPECT_NEAR(chiSquaredUpperTail(x, 32765.0), 1.0, 1e-15) << x;
}

TEST(ChiSquaredTail, OutsideItsDomainThrows)
{
    EXPECT_THROW(chiSquaredUpperTail(-1.0, 3.0), std::domain_error);
    EXPECT_THROW(chiSquaredUpperTail(nan, 3.0), std::domain_error);
    EXPECT_THROW(chiSquaredUpperTail(inf, 3.0), std::domain_error);
    EXPECT_THROW(chiSquaredUpperTail(1.0, 0.0), std::domain_error);
    EXPECT_THROW(chiSquaredUpperTail(1.0, nan), std::domain_error);
}

}  // namespace
