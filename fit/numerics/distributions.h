// The distributions behind the statistics' intervals and tests, over
// Boost.Math: Student's t quantile and the upper tail of chi^2.
#pragma once

namespace decayfit {

// The p-quantile of Student's t distribution with `dof` > 0 (finite) degrees
// of freedom, 0 < p < 1; +-inf beyond the range of double. Throws
// std::domain_error outside that range.
double studentTQuantile(double p, double dof);

// P(chi^2_dof >= x), the p-value of a finite chi^2 statistic x >= 0 with `dof` > 0
// degrees of freedom. Throws std::domain_error outside that range.
double chiSquaredUpperTail(double x, double dof);

}  // namespace decayfit
