#include "fit/numerics/poisson_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "fit/numerics/decay_estimate.h"
#include "fit/numerics/distributions.h"
#include "fit/numerics/line_statistics.h"
#include "fit/numerics/poisson_maximum.h"
#include "fit/numerics/profile_interval.h"

namespace decayfit {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

std::optional<double> rootOf(double variance)
{
    if (variance >= 0.0 && std::isfinite(variance))
        return std::sqrt(variance);
    return std::nullopt;
}

// The parameters of a fit as its figures name them.
struct Layout {
    std::size_t components = 1;
    bool backgroundFree = false;
    double origin = 0.0;
    Eigen::Index size() const
    {
        return static_cast<Eigen::Index>(2 * components + (backgroundFree ? 1 : 0));
    }
    Eigen::Index backgroundIndex() const { return static_cast<Eigen::Index>(2 * components); }
};

// The covariance of the free parameters, the inverse of the information
// (absent where it is singular or nearly so), and how far the information
// lets them be told apart.
struct Covariance {
    std::optional<MatrixXd> matrix;
    double reciprocalCondition = 0.0;
};

// The information scaled to a unit diagonal tells how far the parameters
// can be told apart; its inverse gives the covariance. Where the search
// stopped short of the optimum, these still say why.
Covariance covarianceOf(const MatrixXd& information)
{
    Covariance out;
    const VectorXd diagonal = information.diagonal();
    if (!(diagonal.array() > 0.0).all())
        return out;
    const VectorXd scale = diagonal.cwiseSqrt().cwiseInverse();
    const MatrixXd unit = scale.asDiagonal() * information * scale.asDiagonal();
    const Eigen::SelfAdjointEigenSolver<MatrixXd> eigen(unit, Eigen::ComputeEigenvectors);
    if (eigen.info() != Eigen::Success || !(eigen.eigenvalues()[0] > 0.0))
        return out;
    const VectorXd& values = eigen.eigenvalues();
    out.reciprocalCondition = values[0] / values[values.size() - 1];
    if (out.reciprocalCondition < singularBelow)
        return out;
    const MatrixXd unitInverse = eigen.eigenvectors() * values.cwiseInverse().asDiagonal()
        * eigen.eigenvectors().transpose();
    out.matrix = scale.asDiagonal() * unitInverse * scale.asDiagonal();
    return out;
}

// The estimates of the components and B from theta and its covariance
// (absent: no errors), errors multiplied by `factor`.
ModelEstimates estimatesOf(const VectorXd& theta, const std::optional<MatrixXd>& cov,
                           const Layout& layout, double factor)
{
    ModelEstimates out;
    const double origin = layout.origin;
    for (std::size_t k = 0; k < layout.components; ++k) {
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
    if (layout.backgroundFree && cov) {
        if (const std::optional<double> s =
                rootOf((*cov)(layout.backgroundIndex(), layout.backgroundIndex())))
            out.backgroundError = factor * *s;
    }
    return out;
}

std::vector<Parameter> parametersOf(const Layout& layout)
{
    std::vector<Parameter> parameters;
    for (std::size_t k = 0; k < layout.components; ++k) {
        parameters.push_back(k == 0 ? Parameter::amplitude1 : Parameter::amplitude2);
        parameters.push_back(k == 0 ? Parameter::halfLife1 : Parameter::halfLife2);
    }
    if (layout.backgroundFree)
        parameters.push_back(Parameter::background);
    return parameters;
}

// The covariance of (ln A at 0, T, B) from that of (ln A at the origin,
// lambda, B), by the delta method; row-major.
std::vector<double> figureCovariance(const VectorXd& theta, const MatrixXd& cov,
                                     const Layout& layout)
{
    const Eigen::Index size = layout.size();
    MatrixXd jacobian = MatrixXd::Zero(size, size);
    for (Eigen::Index j = 0; j < layout.backgroundIndex(); j += 2) {
        const double lambda = theta[j + 1];
        jacobian(j, j) = 1.0;
        jacobian(j, j + 1) = layout.origin;
        jacobian(j + 1, j + 1) = -std::numbers::ln2 / (lambda * lambda);
    }
    if (layout.backgroundFree)
        jacobian(layout.backgroundIndex(), layout.backgroundIndex()) = 1.0;
    MatrixXd out = jacobian * cov * jacobian.transpose();
    // Rounding leaves the product a little asymmetric; a correlation is
    // the same either way round.
    out = (0.5 * (out + out.transpose())).eval();
    return {out.data(), out.data() + out.size()};  // symmetric: either order
}

// Pearson's chi^2 test at the optimum and the errors scaled by it.
void setGoodness(ModelFit& fit, double chi2, std::size_t samples, const VectorXd& theta,
                 const std::optional<MatrixXd>& cov, const Layout& layout)
{
    fit.pearsonChi2 = chi2;
    const auto free = static_cast<std::size_t>(layout.size());
    fit.degreesOfFreedom = samples > free ? samples - free : 0;
    if (fit.degreesOfFreedom == 0)
        return;
    const auto dof = static_cast<double>(fit.degreesOfFreedom);
    fit.pearsonChi2PerDegree = chi2 / dof;
    fit.pValue = chiSquaredUpperTail(chi2, dof);
    fit.poorFit = *fit.pValue < poorFitBelow;
    fit.dispersion = std::max(1.0, *fit.pearsonChi2PerDegree);
    fit.scaled = estimatesOf(theta, cov, layout, std::sqrt(*fit.pearsonChi2PerDegree));
}

// How far from its estimate the profile looks for an end of lambda: beyond
// this many times its size or error the component lives in one sample (or
// grows from nothing there), and T is not determined.
constexpr double profileReach = 1e6;

// Component k's profile: -2 ln L with its lambda held at each value, the
// rest fitted again from where the covariance puts them.
// -2 ln L of the plain decay's profile at lambda, less its minimum: with
// lambda held, ln A has its optimum in closed form, e^a = sum y / S(lambda),
// S = sum e^(-lambda u), and -2 ln L rises by
//     2 (Y ln(S(lambda) / S(optimum)) + (lambda - optimum) sum y u).
// S(lambda) / S(optimum) - 1 is summed as w e^(-d u) - 1 over the weights
// w = e^(-optimum u), so that no digits cancel, with e^z - 1 from four
// Taylor terms where |z| <= 2^-10 (their remainder below 2^-56). The --fit
// benchmark demands it: held fits by Newton's method took 5 ms of 32767
// samples, a call of exp per sample and point 0.9 ms; this 0.2 ms.
class PlainProfile {
public:
    PlainProfile(const CountSeries& series, double optimum)
        : series_(series), optimum_(optimum), weights_(series.times.size())
    {
        for (std::size_t i = 0; i < weights_.size(); ++i) {
            const double u = series.times[i] - series.range.first;
            weights_[i] = std::exp(-optimum * u);
            weightSum_ += weights_[i];
            countSum_ += series.counts[i];
            countTimeSum_ += series.counts[i] * u;
        }
    }
    double excess(double rate) const
    {
        const double d = rate - optimum_;
        const double origin = series_.range.first;
        const bool small = std::fabs(d) * (series_.range.last - origin) <= 0x1p-10;
        double change = 0.0;  // sum of w (e^(-d u) - 1)
        for (std::size_t i = 0; i < weights_.size(); ++i) {
            const double z = -d * (series_.times[i] - origin);
            const double e =
                small ? z * (1.0 + z * (0.5 + z * (1.0 / 6.0 + z * (1.0 / 24.0)))) : std::expm1(z);
            change += weights_[i] * e;
        }
        return 2.0 * (countSum_ * std::log1p(change / weightSum_) + d * countTimeSum_);
    }

private:
    const CountSeries& series_;
    double optimum_;
    std::vector<double> weights_;
    double weightSum_ = 0.0;
    double countSum_ = 0.0;
    double countTimeSum_ = 0.0;
};

HalfLifeProfile profileOf(const CountSeries& series, const ModelShape& shape,
                          const LikelihoodMaximum& optimum, const MatrixXd& cov,
                          const Layout& layout, std::size_t k, double dispersion)
{
    const auto j = static_cast<Eigen::Index>(2 * k + 1);
    const VectorXd& theta = optimum.theta;
    const double rate = theta[j];
    const double sigma = std::sqrt(cov(j, j));
    // From where the covariance puts the rest, or, where the search fails
    // from there (far out on a curved ridge), from the optimum's.
    const auto heldFit = [&](double value, bool predicted) {
        VectorXd at = theta;
        if (predicted)
            at += cov.col(j) / cov(j, j) * (value - rate);
        at[j] = value;
        ModelStart start;
        for (std::size_t c = 0; c < layout.components; ++c) {
            start.lnAmplitudes.push_back(at[static_cast<Eigen::Index>(2 * c)]);
            start.rates.push_back(at[static_cast<Eigen::Index>(2 * c + 1)]);
        }
        start.background =
            layout.backgroundFree ? at[layout.backgroundIndex()] : optimum.background;
        start.heldRate = k;
        return maximiseLikelihood(series, shape, start);
    };
    const bool plain = shape.components == ComponentCount::one
        && shape.background == BackgroundKind::none && shape.deadTimeRatio == 0.0;
    const std::optional<PlainProfile> plainProfile =
        plain ? std::optional<PlainProfile>(std::in_place, series, rate) : std::nullopt;
    const auto excess = [&](double value) {
        if (plainProfile) {
            const double e = plainProfile->excess(value);
            return std::isfinite(e) ? e : std::numeric_limits<double>::infinity();
        }
        LikelihoodMaximum held = heldFit(value, true);
        if (!held.converged)
            held = heldFit(value, false);
        if (!held.valid)
            return std::numeric_limits<double>::infinity();  // no likelihood there at all
        if (!held.converged)
            return std::numeric_limits<double>::quiet_NaN();
        return 2.0 * (optimum.logLikelihood - held.logLikelihood);
    };
    const double reach = profileReach * std::max(std::fabs(rate), sigma);
    const ProfileEnds ends =
        profileEnds(excess, {rate, sigma, profileRise95 * dispersion, -reach, reach});
    HalfLifeProfile out;
    out.evaluated = ends.evaluated;
    if (!ends.evaluated)
        return out;
    // Dying out ever faster is lambda without bound on the estimate's side.
    out.determined = rate > 0.0 ? ends.above.has_value() : ends.below.has_value();
    const double infinity = std::numeric_limits<double>::infinity();
    out.interval =
        halfLifeInterval(-ends.above.value_or(infinity), -ends.below.value_or(-infinity));
    return out;
}

// sigma(T) of each component in its two parts, with the fixed background B
// (the derivatives' last parameter) taken as exact and with its error S:
// dtheta/dB = -H^-1 dscore/dB at the optimum, the score in B held 0.
std::vector<HalfLifeErrorParts> halfLifeErrorParts(const LikelihoodMaximum& maximum,
                                                   const ModelFit& fit, const Layout& layout,
                                                   double backgroundError)
{
    const Eigen::Index size = layout.size();
    const Eigen::LLT<MatrixXd> concave(-maximum.hessian.topLeftCorner(size, size));
    std::optional<VectorXd> slope;
    if (concave.info() == Eigen::Success)
        slope = concave.solve(maximum.hessian.col(size).head(size));
    std::vector<HalfLifeErrorParts> out;
    for (std::size_t k = 0; k < layout.components; ++k) {
        HalfLifeErrorParts parts;
        const DecayEstimate& c = fit.estimates.components[k];
        parts.fromFit = c.halfLifeError;
        if (slope && c.halfLife) {
            const auto j = static_cast<Eigen::Index>(2 * k + 1);
            const double lambda = maximum.theta[j];
            const double dT = -std::numbers::ln2 / (lambda * lambda) * (*slope)[j];
            parts.fromBackground = finiteOnly(std::fabs(dT) * backgroundError);
        }
        if (parts.fromFit && parts.fromBackground)
            parts.combined = finiteOnly(std::hypot(*parts.fromFit, *parts.fromBackground));
        out.push_back(parts);
    }
    return out;
}

// The figures at the maximum: what the information says, and where the
// search converged, the estimates, their covariance and the tests.
LikelihoodFit figuresAt(const LikelihoodMaximum& maximum, const Covariance& cov,
                        const ModelShape& shape, std::size_t samples, const Layout& layout,
                        double backgroundError)
{
    LikelihoodFit result;
    ModelFit& fit = result.fit;
    fit.shape = shape;
    fit.iterations = maximum.iterations;
    if (!maximum.valid)
        return result;
    result.reciprocalCondition = cov.reciprocalCondition;
    if (cov.matrix) {
        for (Eigen::Index j = 0; j < layout.backgroundIndex(); j += 2)
            result.significance.push_back(1.0 / std::sqrt((*cov.matrix)(j, j)));
        if (layout.backgroundFree)
            result.backgroundRelativeError =
                std::sqrt((*cov.matrix)(layout.backgroundIndex(), layout.backgroundIndex()))
                / std::fabs(maximum.background);
    }
    if (!maximum.converged)
        return result;
    fit.outcome = ModelOutcome::converged;
    fit.background = maximum.background;
    fit.minusTwoLogLikelihood = -2.0 * maximum.logLikelihood;
    fit.estimates = estimatesOf(maximum.theta, cov.matrix, layout, 1.0);
    fit.parameters = parametersOf(layout);
    if (cov.matrix)
        fit.covariance = figureCovariance(maximum.theta, *cov.matrix, layout);
    setGoodness(fit, maximum.pearsonChi2, samples, maximum.theta, cov.matrix, layout);
    if (shape.background == BackgroundKind::fixed)
        fit.halfLifeErrorParts = halfLifeErrorParts(maximum, fit, layout, backgroundError);
    return result;
}

}  // namespace

CountSeries countSeries(std::span<const double> times, std::span<const double> counts,
                        std::span<const double> lnCounts)
{
    TimeRange range{times[0], times[0]};
    for (const double x : times) {
        range.first = std::min(range.first, x);
        range.last = std::max(range.last, x);
    }
    return {times, counts, lnCounts, range};
}

LikelihoodFit fitPoissonModel(const CountSeries& series, const ModelShape& shape,
                              const ModelStart& start, double backgroundError)
{
    Layout layout;
    layout.components = shape.components == ComponentCount::two ? 2 : 1;
    layout.backgroundFree = shape.background == BackgroundKind::fitted;
    layout.origin = series.range.first;
    const LikelihoodMaximum maximum = maximiseLikelihood(series, shape, start);
    const Covariance cov = maximum.valid
        ? covarianceOf(maximum.information.topLeftCorner(layout.size(), layout.size()))
        : Covariance{};
    LikelihoodFit result =
        figuresAt(maximum, cov, shape, series.counts.size(), layout, backgroundError);
    if (result.fit.outcome == ModelOutcome::converged) {
        if (cov.matrix)
            for (std::size_t k = 0; k < layout.components; ++k)
                result.fit.halfLifeProfiles.push_back(profileOf(series, shape, maximum, *cov.matrix,
                                                                layout, k, result.fit.dispersion));
    }
    return result;
}

}  // namespace decayfit
