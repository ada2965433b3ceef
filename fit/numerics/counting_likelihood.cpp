#include "fit/numerics/counting_likelihood.h"

#include <Eigen/Dense>
#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "fit/numerics/decay_estimate.h"

namespace decayfit {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Newton's method stops after the step that moves ln m of no sample by more
// than this, and gives up after maxIterations steps or 60 shortenings of one.
constexpr double tolerance = 1e-10;
constexpr int maxIterations = 500;
constexpr int maxHalvings = 60;
// A Newton step this short (in ln m) is taken even where rounding hides its
// gain.
constexpr double sureStep = 1e-7;
// The search also ends within 1e-9 of the errors of the optimum.
constexpr double closeEnough = 1e-18;
// The rounding of a sum of doubles, as a part of the sum of their magnitudes
// (a few units of 2^-52 times the number of terms' logarithm, generously).
constexpr double roundingOfSums = 1e-13;

// The likelihood and its derivatives at one point. The parameters are, per
// component, ln A at the origin and lambda, then B when it is free; with
// `withBackground` B is a parameter of the derivatives even when the model
// keeps it fixed (for dT/dB).
struct Evaluation {
    bool valid = false;
    double logLikelihood = 0.0;  // sum of y ln m - m
    double magnitude = 0.0;      // sum of |y ln m| + m: the scale of its rounding
    VectorXd gradient;
    MatrixXd information;     // Fisher's: sum of grad m grad m^T / m
    MatrixXd hessian;         // of the log-likelihood
    MatrixXd lnMeanJacobian;  // d ln m_i / d theta, a row per sample
};

class Likelihood {
public:
    Likelihood(std::span<const double> times, std::span<const double> counts,
               const ModelShape& shape, double origin)
        : times_(times), counts_(counts), shape_(shape), origin_(origin),
          components_(shape.components == ComponentCount::two ? 2 : 1)
    {}

    std::size_t components() const { return components_; }

    // Only the log-likelihood, or -inf where a mean is not finite and
    // positive.
    double logLikelihood(const VectorXd& theta, double background) const
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < times_.size(); ++i) {
            const double mu = trueMean(theta, background, times_[i] - origin_);
            const double m = mu / (1.0 + shape_.deadTimeRatio * mu);
            if (!(mu > 0.0) || !std::isfinite(mu))
                return -std::numeric_limits<double>::infinity();
            const double y = counts_[i];
            sum += (y > 0.0 ? y * std::log(m) : 0.0) - m;
        }
        return sum;
    }

    // Everything at theta; `size` parameters (B last when size exceeds
    // 2 * components).
    Evaluation evaluate(const VectorXd& theta, double background, Eigen::Index size) const
    {
        Evaluation e;
        const std::size_t n = times_.size();
        e.gradient = VectorXd::Zero(size);
        e.information = MatrixXd::Zero(size, size);
        e.hessian = MatrixXd::Zero(size, size);
        e.lnMeanJacobian = MatrixXd::Zero(static_cast<Eigen::Index>(n), size);
        VectorXd dMu(size);
        const double r = shape_.deadTimeRatio;
        const auto k2 = static_cast<Eigen::Index>(2 * components_);
        for (std::size_t i = 0; i < n; ++i) {
            const double u = times_[i] - origin_;
            double mu = background;
            for (std::size_t k = 0; k < components_; ++k) {
                const auto j = static_cast<Eigen::Index>(2 * k);
                const double t = std::exp(theta[j] - theta[j + 1] * u);
                mu += t;
                dMu[j] = t;
                dMu[j + 1] = -u * t;
            }
            if (size > k2)
                dMu[k2] = 1.0;
            if (!(mu > 0.0) || !std::isfinite(mu))
                return e;
            const double den = 1.0 + r * mu;
            const double m = mu / den;
            const double g1 = 1.0 / (den * den);
            const double g2 = -2.0 * r / (den * den * den);
            const double y = counts_[i];
            const double w = y / m - 1.0;
            const VectorXd dM = g1 * dMu;
            const double term = y > 0.0 ? y * std::log(m) : 0.0;
            e.logLikelihood += term - m;
            e.magnitude += std::fabs(term) + m;
            e.gradient += w * dM;
            e.information.noalias() += (dM / m) * dM.transpose();
            e.hessian.noalias() += (-y / (m * m)) * dM * dM.transpose();
            e.hessian.noalias() += (w * g2) * dMu * dMu.transpose();
            for (std::size_t k = 0; k < components_; ++k) {
                // The second derivatives of A e^(-lambda u) in ln A and lambda.
                const auto j = static_cast<Eigen::Index>(2 * k);
                const double t = dMu[j];
                const double c = w * g1;
                e.hessian(j, j) += c * t;
                e.hessian(j, j + 1) += c * -u * t;
                e.hessian(j + 1, j) += c * -u * t;
                e.hessian(j + 1, j + 1) += c * u * u * t;
            }
            e.lnMeanJacobian.row(static_cast<Eigen::Index>(i)) = (dM / m).transpose();
        }
        e.valid = e.gradient.allFinite() && e.hessian.allFinite() && e.information.allFinite()
            && std::isfinite(e.logLikelihood);
        return e;
    }

private:
    double trueMean(const VectorXd& theta, double background, double u) const
    {
        double mu = background;
        for (std::size_t k = 0; k < components_; ++k) {
            const auto j = static_cast<Eigen::Index>(2 * k);
            mu += std::exp(theta[j] - theta[j + 1] * u);
        }
        return mu;
    }

    std::span<const double> times_;
    std::span<const double> counts_;
    ModelShape shape_;
    double origin_;
    std::size_t components_;
};

std::optional<double> rootOf(double variance)
{
    if (variance >= 0.0 && std::isfinite(variance))
        return std::sqrt(variance);
    return std::nullopt;
}

std::optional<double> finiteOnly(double value)
{
    if (std::isfinite(value))
        return value;
    return std::nullopt;
}

// Puts the faster component first (its lambda the larger).
void orderComponents(VectorXd& theta, std::size_t components)
{
    if (components == 2 && theta[3] > theta[1]) {
        std::swap(theta[0], theta[2]);
        std::swap(theta[1], theta[3]);
    }
}

// The estimates of the components and B from theta and its covariance
// (absent: no errors), errors multiplied by `factor`.
ModelEstimates estimatesOf(const VectorXd& theta, const std::optional<MatrixXd>& cov,
                           std::size_t components, bool backgroundFree, double origin,
                           double factor)
{
    ModelEstimates out;
    for (std::size_t k = 0; k < components; ++k) {
        const auto j = static_cast<Eigen::Index>(2 * k);
        const double lambda = theta[j + 1];
        // ln A at x = 0 from ln A at the origin.
        const double a = theta[j] + lambda * origin;
        std::optional<double> sigmaA;
        std::optional<double> sigmaB;
        if (cov) {
            const MatrixXd& c = *cov;
            const double varA =
                c(j, j) + origin * origin * c(j + 1, j + 1) + 2.0 * origin * c(j, j + 1);
            sigmaA = rootOf(varA);
            sigmaB = rootOf(c(j + 1, j + 1));
            if (sigmaA)
                *sigmaA *= factor;
            if (sigmaB)
                *sigmaB *= factor;
        }
        DecayEstimate& e = out.components.emplace_back();
        deriveFigures(e, a, -lambda, sigmaA, sigmaB);
    }
    if (backgroundFree && cov) {
        const auto j = static_cast<Eigen::Index>(2 * components);
        if (const std::optional<double> s = rootOf((*cov)(j, j)))
            out.backgroundError = factor * *s;
    }
    return out;
}

}  // namespace

LikelihoodFit fitCountingModel(std::span<const double> times, std::span<const double> counts,
                               const ModelShape& shape, const ModelStart& start,
                               double backgroundError)
{
    const double origin = *std::min_element(times.begin(), times.end());
    const Likelihood likelihood(times, counts, shape, origin);
    const std::size_t components = likelihood.components();
    const bool backgroundFree = shape.background == BackgroundKind::fitted;
    const auto size = static_cast<Eigen::Index>(2 * components + (backgroundFree ? 1 : 0));
    const auto k2 = static_cast<Eigen::Index>(2 * components);

    VectorXd theta(size);
    for (std::size_t k = 0; k < components; ++k) {
        theta[static_cast<Eigen::Index>(2 * k)] = start.lnAmplitudes.at(k);
        theta[static_cast<Eigen::Index>(2 * k + 1)] = start.rates.at(k);
    }
    double fixedBackground = shape.background == BackgroundKind::fixed ? start.background : 0.0;
    if (backgroundFree)
        theta[k2] = start.background;
    const auto backgroundOf = [&](const VectorXd& t) {
        return backgroundFree ? t[k2] : fixedBackground;
    };

    LikelihoodFit result;
    ModelFit& fit = result.fit;
    fit.shape = shape;
    bool converged = false;
    // Levenberg and Marquardt's damping, a part of the information's
    // diagonal added to the curvature: 0 gives Newton's step. A step that
    // does not raise the likelihood is tried again with four times the
    // damping, which about halves it and turns it towards the gradient; along
    // the curved ridge of two components halving the step alone crawls.
    double damping = 0.0;
    for (int step = 1; step <= maxIterations && !converged; ++step) {
        const Evaluation e = likelihood.evaluate(theta, backgroundOf(theta), size);
        if (!e.valid)
            break;
        fit.iterations = step;
        // g^T I^-1 g: the squared distance to the optimum in units of the
        // errors. On a flat ridge rounding can hide every step's gain long
        // before a step is short in ln m, and this still ends the search.
        const Eigen::LDLT<MatrixXd> scoring(e.information);
        const double distance = e.gradient.dot(scoring.solve(e.gradient));
        if (scoring.info() == Eigen::Success && scoring.isPositive() && distance >= 0.0
            && distance <= closeEnough) {
            converged = true;
            break;
        }
        // Close to the optimum Newton's step is taken as it is, even where
        // rounding hides its gain: there the quadratic model holds. So it is
        // where the gain it promises is below the rounding of the likelihood.
        const Eigen::LLT<MatrixXd> newton(-e.hessian);
        if (newton.info() == Eigen::Success) {
            const VectorXd delta = newton.solve(e.gradient);
            const double largest = (e.lnMeanJacobian * delta).cwiseAbs().maxCoeff();
            const double promised = 0.5 * e.gradient.dot(delta);
            const VectorXd trial = theta + delta;
            if ((largest <= sureStep || promised <= roundingOfSums * e.magnitude)
                && std::isfinite(likelihood.logLikelihood(trial, backgroundOf(trial)))) {
                theta = trial;
                damping = 0.0;
                converged = largest <= tolerance;
                continue;
            }
        }
        const VectorXd diagonal = e.information.diagonal();
        bool taken = false;
        for (int attempt = 0; attempt <= maxHalvings && !taken; ++attempt) {
            const MatrixXd curvature = -e.hessian + MatrixXd(damping * diagonal.asDiagonal());
            const Eigen::LLT<MatrixXd> solver(curvature);
            if (solver.info() != Eigen::Success) {
                damping = damping == 0.0 ? 1e-4 : 4.0 * damping;
                continue;
            }
            const VectorXd delta = solver.solve(e.gradient);
            if (!delta.allFinite())
                break;
            const VectorXd trial = theta + delta;
            const double l = likelihood.logLikelihood(trial, backgroundOf(trial));
            const double gain = l - e.logLikelihood;
            const double predicted = e.gradient.dot(delta) - 0.5 * delta.dot(curvature * delta);
            if (std::isfinite(l) && gain > 0.0) {
                theta = trial;
                taken = true;
                if (gain > 0.75 * predicted)
                    damping = damping < 1e-8 ? 0.0 : damping / 4.0;
                else if (gain < 0.25 * predicted)
                    damping = damping == 0.0 ? 1e-4 : 2.0 * damping;
            } else {
                damping = damping == 0.0 ? 1e-4 : 4.0 * damping;
            }
        }
        if (!taken)
            break;
    }
    orderComponents(theta, components);
    const double background = backgroundOf(theta);
    const Evaluation e = likelihood.evaluate(theta, background, size);
    if (!e.valid)
        return result;

    // The information scaled to a unit diagonal tells how far the parameters
    // can be told apart; its inverse gives the covariance. Where the search
    // stopped short of the optimum, these still say why.
    std::optional<MatrixXd> cov;
    const VectorXd diagonal = e.information.diagonal();
    if ((diagonal.array() > 0.0).all()) {
        const VectorXd scale = diagonal.cwiseSqrt().cwiseInverse();
        const MatrixXd unit = scale.asDiagonal() * e.information * scale.asDiagonal();
        const Eigen::SelfAdjointEigenSolver<MatrixXd> eigen(unit, Eigen::ComputeEigenvectors);
        if (eigen.info() == Eigen::Success && eigen.eigenvalues()[0] > 0.0) {
            const VectorXd& values = eigen.eigenvalues();
            result.reciprocalCondition = values[0] / values[values.size() - 1];
            const MatrixXd unitInverse = eigen.eigenvectors() * values.cwiseInverse().asDiagonal()
                * eigen.eigenvectors().transpose();
            cov = scale.asDiagonal() * unitInverse * scale.asDiagonal();
        }
    }
    if (cov) {
        for (Eigen::Index j = 0; j < k2; j += 2)
            result.significance.push_back(1.0 / std::sqrt((*cov)(j, j)));
        if (backgroundFree)
            result.backgroundRelativeError = std::sqrt((*cov)(k2, k2)) / std::fabs(background);
    }
    if (!converged)
        return result;
    fit.outcome = ModelOutcome::converged;
    fit.background = background;

    const std::size_t n = counts.size();
    double minusTwo = 0.0;
    double chi2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = times[i] - origin;
        double mu = background;
        for (std::size_t k = 0; k < components; ++k) {
            const auto j = static_cast<Eigen::Index>(2 * k);
            mu += std::exp(theta[j] - theta[j + 1] * u);
        }
        const double m = mu / (1.0 + shape.deadTimeRatio * mu);
        const double y = counts[i];
        minusTwo += -2.0 * ((y > 0.0 ? y * std::log(m) : 0.0) - m - std::lgamma(y + 1.0));
        chi2 += (y - m) * (y - m) / m;
    }
    fit.minusTwoLogLikelihood = minusTwo;
    fit.pearsonChi2 = chi2;
    const auto free = static_cast<std::size_t>(size);
    fit.degreesOfFreedom = n > free ? n - free : 0;
    fit.estimates = estimatesOf(theta, cov, components, backgroundFree, origin, 1.0);

    for (std::size_t k = 0; k < components; ++k) {
        fit.parameters.push_back(k == 0 ? Parameter::amplitude1 : Parameter::amplitude2);
        fit.parameters.push_back(k == 0 ? Parameter::halfLife1 : Parameter::halfLife2);
    }
    if (backgroundFree)
        fit.parameters.push_back(Parameter::background);
    if (cov) {
        // From (ln A at the origin, lambda, B) to (ln A at 0, T, B).
        MatrixXd jacobian = MatrixXd::Zero(size, size);
        for (Eigen::Index j = 0; j < k2; j += 2) {
            const double lambda = theta[j + 1];
            jacobian(j, j) = 1.0;
            jacobian(j, j + 1) = origin;
            jacobian(j + 1, j + 1) = -std::numbers::ln2 / (lambda * lambda);
        }
        if (backgroundFree)
            jacobian(k2, k2) = 1.0;
        MatrixXd out = jacobian * *cov * jacobian.transpose();
        // Rounding leaves the product a little asymmetric; a correlation is
        // the same either way round.
        out = (0.5 * (out + out.transpose())).eval();
        fit.covariance.assign(out.data(), out.data() + out.size());  // symmetric: either order
    }

    if (fit.degreesOfFreedom > 0) {
        const auto dof = static_cast<double>(fit.degreesOfFreedom);
        fit.pearsonChi2PerDegree = chi2 / dof;
        fit.pValue = boost::math::cdf(
            boost::math::complement(boost::math::chi_squared_distribution<double>(dof), chi2));
        fit.poorFit = *fit.pValue < poorFitBelow;
        fit.scaled = estimatesOf(theta, cov, components, backgroundFree, origin,
                                 std::sqrt(*fit.pearsonChi2PerDegree));
    }

    if (shape.background == BackgroundKind::fixed) {
        // dtheta/dB = -H^-1 dscore/dB at the optimum, the score in B held 0.
        const Evaluation x = likelihood.evaluate(theta, background, size + 1);
        const Eigen::LLT<MatrixXd> concave(-x.hessian.topLeftCorner(size, size));
        std::optional<VectorXd> slope;
        if (x.valid && concave.info() == Eigen::Success)
            slope = concave.solve(x.hessian.col(size).head(size));
        for (std::size_t k = 0; k < components; ++k) {
            HalfLifeErrorParts parts;
            const DecayEstimate& c = fit.estimates.components[k];
            parts.fromFit = c.halfLifeError;
            if (slope && c.halfLife) {
                const auto j = static_cast<Eigen::Index>(2 * k + 1);
                const double lambda = theta[j];
                const double dT = -std::numbers::ln2 / (lambda * lambda) * (*slope)[j];
                parts.fromBackground = finiteOnly(std::fabs(dT) * backgroundError);
            }
            if (parts.fromFit && parts.fromBackground)
                parts.combined = finiteOnly(std::hypot(*parts.fromFit, *parts.fromBackground));
            fit.halfLifeErrorParts.push_back(parts);
        }
    }
    return result;
}

}  // namespace decayfit
