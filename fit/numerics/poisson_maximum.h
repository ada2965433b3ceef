// The maximisation inside the Poisson fitter (fit/numerics/poisson_fit.h):
// Newton's method with Levenberg and Marquardt's damping on the likelihood
// of one model, and what it leaves where it stops for the figures.
#pragma once

#include <Eigen/Dense>

#include "fit/numerics/estimates.h"
#include "fit/numerics/poisson_fit.h"

namespace decayfit {

// Where the search stopped. The parameters are, per component, ln A at the
// origin and lambda, then B when it is free; the derivatives also take B
// where the model keeps it fixed (for dT/dB), as their last parameter.
struct LikelihoodMaximum {
    bool valid = false;  // the likelihood and its derivatives are finite there
    bool converged = false;
    int iterations = 0;  // Newton steps taken
    Eigen::VectorXd theta;
    double background = 0.0;      // B: fixed, fitted, or 0
    Eigen::MatrixXd information;  // Fisher's: sum of grad m grad m^T / m
    Eigen::MatrixXd hessian;      // of the log-likelihood
    double logLikelihood = 0.0;   // sum of y ln m - m - ln y!
    double pearsonChi2 = 0.0;     // sum of (y - m)^2 / m
};

// Maximises the likelihood of `shape` over the counts, their times counted
// from the first, from `start`; the faster component comes first.
LikelihoodMaximum maximiseLikelihood(const CountSeries& series, const ModelShape& shape,
                                     const ModelStart& start);

}  // namespace decayfit
