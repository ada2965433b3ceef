#include "fit/numerics/poisson_maximum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

namespace decayfit {

namespace {

// Newton's method stops after the step that moves ln m of no sample by more
// than this, and gives up after maxIterations steps or maxShortenings
// shortenings of one.
constexpr double tolerance = 1e-10;
constexpr int maxIterations = 500;
constexpr int maxShortenings = 60;
// A Newton step this short (in ln m) is taken even where rounding hides its
// gain: there the quadratic model holds.
constexpr double sureStep = 1e-7;
// The search also ends within 1e-9 of the errors of the optimum.
constexpr double closeEnough = 1e-18;
// The rounding of a sum of doubles, as a part of the sum of their magnitudes
// (a few units of 2^-52 times the number of terms' logarithm, generously).
constexpr double roundingOfSums = 1e-13;
// A change of ln of a term this small leaves the term as it is.
constexpr double noChange = 0x1p-54;

// What the figures need at the optimum: the full log-likelihood, the sum of
// y ln m - m - ln y! (a sample at a time, so that its large parts do not
// cancel), and Pearson's chi^2, the sum of (y - m)^2 / m.
struct Goodness {
    double logLikelihood = 0.0;
    double chi2 = 0.0;
};

// How a pass carries each component's terms A e^(-lambda u) to its point:
// from the parameters (one exp a term; `start` has no point before it); as
// the counts themselves (`counts`: the plain decay's optimum where every
// count is the same); or from the terms of the point before, multiplied by
// e^z = 1 + (e^z - 1) with e^z - 1 from the Taylor series of e^z to z^1, z^2
// or z^4. Newton's last steps change ln m so little that a few terms are
// exact to the last bit; an exp for every sample at every step doubled the
// time of statistics_bench.
enum class Update { start, counts, exact, taylor1, taylor2, taylor4 };

template <Update How>
double expm1Taylor(double z)
{
    if constexpr (How == Update::taylor1)
        return z;
    else if constexpr (How == Update::taylor2)
        return z * (1.0 + 0.5 * z);
    else
        return z * (1.0 + z * (0.5 + z * (1.0 / 6.0 + z * (1.0 / 24.0))));
}

// The update for a step that changes the ln of no term by more than `size`:
// each series to the reach where its remainder, about |z|^(d + 1) / (d + 1)!,
// stays below 2^-56.
Update updateFor(double size)
{
    if (size <= 0x1p-28)
        return Update::taylor1;
    if (size <= 0x1p-18)
        return Update::taylor2;
    if (size <= 0x1p-10)
        return Update::taylor4;
    return Update::exact;
}

// ln y! of a count y from ln y: below stirlingFrom std::lgamma's, from there
// Stirling's series to its term in 1/y^9, the first one left out below
// 4e-18 of ln y! there: within a few units in the last place of
// std::lgamma's, which takes a log of y of its own. The statistics have
// ln y at hand from the line; with std::lgamma, ln y! of the counts took a
// quarter of statistics_bench's time (765 us against 578 us).
constexpr double stirlingFrom = 16.0;

double lnFactorial(double y, double lnY)
{
    if (y < stirlingFrom)
        return std::lgamma(y + 1.0);
    const double halfLnTwoPi = 0.5 * std::log(2.0 * std::numbers::pi);
    const double r = 1.0 / y;
    const double r2 = r * r;
    const double series = r
        * (1.0 / 12.0
           - r2 * (1.0 / 360.0 - r2 * (1.0 / 1260.0 - r2 * (1.0 / 1680.0 - r2 * (1.0 / 1188.0)))));
    return (y + 0.5) * lnY - y + halfLnTwoPi + series;
}

// The log-likelihood sum of y ln m - m of one model and its derivatives,
// over counts y at times counted from the origin (u). The model's structure
// is in its type, so that a pass does no work for a part it lacks.
template <int Components, BackgroundKind Background, bool DeadTime>
class Likelihood {
public:
    static constexpr int components = Components;
    static constexpr int freeCount =
        2 * Components + (Background == BackgroundKind::fitted ? 1 : 0);
    static constexpr int derivativeCount =
        2 * Components + (Background == BackgroundKind::none ? 0 : 1);
    // The mean is one exponential term, whose ln changes by exactly the
    // change of its exponent.
    static constexpr bool oneTerm = Components == 1 && Background == BackgroundKind::none;
    // Its log link is the canonical one: the Hessian is minus the
    // information, which takes five sums of the terms and no division. It
    // is summed as such because statistics_bench demands it: 0.97 ms for
    // the statistics of 32767 counts summed as any other model, 0.51 ms so
    // (0.45 ms before the one fitter).
    static constexpr bool canonical = oneTerm && !DeadTime;
    // The longest Newton step (in ln m) taken as it is. For the canonical
    // model one that changes no ln m by more than 1/2 raises the likelihood
    // for certain: along it the information grows by less than e^0.5 < 2,
    // and the gain is at least (1 - e^0.5 / 2) g^T I^-1 g > 0. So its passes
    // need no gain, which cost statistics_bench 7 % (0.55 ms against 0.51).
    static constexpr double sureStep = canonical ? 0.5 : decayfit::sureStep;
    using Parameters = Eigen::Matrix<double, freeCount, 1>;
    using FreeMatrix = Eigen::Matrix<double, freeCount, freeCount>;
    using Vector = Eigen::Matrix<double, derivativeCount, 1>;
    using Matrix = Eigen::Matrix<double, derivativeCount, derivativeCount>;

    // The derivatives at one point; `gain` and `gainScale` (where the pass
    // was asked for them) and `largestChange` compare it with the point its
    // pass came from.
    struct Evaluation {
        bool valid = false;
        Vector gradient = Vector::Zero();
        Matrix information = Matrix::Zero();  // Fisher's: sum of grad m grad m^T / m
        Matrix hessian = Matrix::Zero();      // of the log-likelihood
        double gain = 0.0;                    // the change of the log-likelihood
        double gainScale = 0.0;               // the sum of its terms' magnitudes
        double largestChange = 0.0;           // of ln m over the samples
        double smallestMean = std::numeric_limits<double>::infinity();  // of mu
    };

    // The times are counted from the first.
    Likelihood(const CountSeries& series, double ratio, double fixedBackground)
        : times_(series.times), counts_(series.counts), lnCounts_(series.lnCounts), ratio_(ratio),
          origin_(series.range.first), fixedBackground_(fixedBackground),
          uHigh_(series.range.last - series.range.first)
    {}

    std::size_t samples() const { return times_.size(); }

    double backgroundOf(const Parameters& theta) const
    {
        if constexpr (Background == BackgroundKind::fitted)
            return theta[freeCount - 1];
        else if constexpr (Background == BackgroundKind::fixed)
            return fixedBackground_;
        else
            return 0.0;
    }

    // The largest change of the ln of a term along `delta`: at an end of the
    // times, where its change in u is largest.
    double termStep(const Parameters& delta) const
    {
        double largest = 0.0;
        for (int k = 0; k < Components; ++k) {
            const double a = delta[2 * k];
            const double l = delta[2 * k + 1];
            largest = std::max({largest, std::fabs(a), std::fabs(a - l * uHigh_)});
        }
        return largest;
    }

    // Bounds the change of ln m along `delta` from the point of `e`: the
    // terms change their ln by at most termStep, and their sum with B by as
    // much where B >= 0, and B's change by |dB| / mu at most.
    double lnMeanStep(const Parameters& delta, const Parameters& theta, const Evaluation& e) const
    {
        double step = termStep(delta);
        if constexpr (Background != BackgroundKind::none) {
            const double b = backgroundOf(theta);
            step *= 1.0 + std::max(0.0, -b) / e.smallestMean;
            step += std::fabs(backgroundOf(delta)) / e.smallestMean;
        }
        return step;
    }

    // The terms at theta into `to`, and everything there; `optimum`: theta
    // is the plain decay's optimum, every mean its count.
    Evaluation at(const Parameters& theta, bool optimum, double* to) const
    {
        if constexpr (canonical) {
            if (optimum)
                return pass<Update::counts, false>(theta, Parameters::Zero(), nullptr, to);
        }
        return pass<Update::start, false>(theta, Parameters::Zero(), nullptr, to);
    }

    // The terms at theta + delta into `to`, from those at theta (`from`),
    // and everything there, compared with theta; the gain where `judged`.
    Evaluation moved(const Parameters& theta, const Parameters& delta, const double* from,
                     double* to, bool judged) const
    {
        return judged ? moved<true>(theta, delta, from, to) : moved<false>(theta, delta, from, to);
    }

    // The goodness over the terms `at` theta.
    Goodness goodness(const Parameters& theta, const double* at) const
    {
        const std::size_t n = samples();
        const double background = backgroundOf(theta);
        Goodness g;
        for (std::size_t i = 0; i < n; ++i) {
            double mu = background;
            for (int k = 0; k < Components; ++k)
                mu += at[static_cast<std::size_t>(k) * n + i];
            addGoodness(g, theta, i, counts_[i], mu, times_[i] - origin_);
        }
        return g;
    }

private:
    template <bool Judged>
    Evaluation moved(const Parameters& theta, const Parameters& delta, const double* from,
                     double* to) const
    {
        const Parameters next = theta + delta;
        const double step = termStep(delta);
        Evaluation e;
        switch (updateFor(step)) {
        case Update::taylor1:
            e = pass<Update::taylor1, Judged>(next, delta, from, to);
            break;
        case Update::taylor2:
            e = pass<Update::taylor2, Judged>(next, delta, from, to);
            break;
        case Update::taylor4:
            e = pass<Update::taylor4, Judged>(next, delta, from, to);
            break;
        default:
            e = pass<Update::exact, Judged>(next, delta, from, to);
            break;
        }
        // ln m of one term changes by z = da - dlambda u (by less with dead
        // time), which is largest at an end of the times.
        if constexpr (oneTerm)
            e.largestChange = step;
        return e;
    }

    // What a pass adds up, sample by sample.
    struct Sums {
        Evaluation e;
        // The canonical model's information and score as moments in u:
        // the sums of m, m u, m u^2, y - m and (y - m) u.
        double m0 = 0.0;
        double m1 = 0.0;
        double m2 = 0.0;
        double r0 = 0.0;
        double r1 = 0.0;

        // ln m - ln m before and m - m before, without the cancellation of their
        // differences; lnTermChange is the change of the ln of the one term.
        void addChange(double y, double mu, double muBefore, double lnTermChange, double ratio)
        {
            const double change = mu - muBefore;
            double lnChange = oneTerm ? lnTermChange : std::log1p(change / muBefore);
            double mChange = change;
            if constexpr (DeadTime) {
                const double before = 1.0 + ratio * muBefore;
                lnChange -= std::log1p(ratio * change / before);
                mChange = change / ((1.0 + ratio * mu) * before);
            }
            const double yLn = y > 0.0 ? y * lnChange : 0.0;
            e.gain += yLn - mChange;
            e.gainScale += std::fabs(yLn) + std::fabs(mChange);
            if constexpr (!oneTerm)
                e.largestChange = std::max(e.largestChange, std::fabs(lnChange));
        }

        void addCanonical(double y, double m, double u)
        {
            const double r = y - m;
            const double mU = m * u;
            m0 += m;
            m1 += mU;
            m2 += mU * u;
            r0 += r;
            r1 += r * u;
        }

        void addGeneral(double y, double mu, double u, const Vector& dMu, double ratio)
        {
            // m and its first two derivatives in mu.
            double m = mu;
            double g1 = 1.0;
            double g2 = 0.0;
            if constexpr (DeadTime) {
                const double den = 1.0 + ratio * mu;
                m = countedMean(mu, ratio);
                g1 = 1.0 / (den * den);
                g2 = -2.0 * ratio * g1 / den;
            }
            const double inv = 1.0 / m;
            const double w = y * inv - 1.0;
            const Vector dM = DeadTime ? Vector(g1 * dMu) : dMu;
            const Matrix outer = dM * dM.transpose();
            e.gradient += w * dM;
            e.information += inv * outer;
            e.hessian += (-y * inv * inv) * outer;
            if constexpr (DeadTime)
                e.hessian.noalias() += (w * g2) * dMu * dMu.transpose();
            for (int k = 0; k < Components; ++k) {
                // The second derivatives of A e^(-lambda u) in ln A and lambda.
                const int j = 2 * k;
                const double c = w * g1 * dMu[j];
                e.hessian(j, j) += c;
                e.hessian(j, j + 1) -= c * u;
                e.hessian(j + 1, j) -= c * u;
                e.hessian(j + 1, j + 1) += c * u * u;
            }
        }

        Evaluation finish()
        {
            if constexpr (canonical) {
                // In ln A and lambda, whose derivatives of ln m are 1 and -u.
                e.gradient << r0, -r1;
                e.information << m0, -m1, -m1, m2;
                e.hessian = -e.information;
            }
            e.valid = e.smallestMean > 0.0 && e.gradient.allFinite() && e.hessian.allFinite()
                && e.information.allFinite() && std::isfinite(e.gain) && std::isfinite(e.gainScale);
            return e;
        }
    };

    // Adds sample i's part to `g`: its count y, mu and u.
    void addGoodness(Goodness& g, const Parameters& theta, std::size_t i, double y, double mu,
                     double u) const
    {
        const double m = DeadTime ? countedMean(mu, ratio_) : mu;
        // ln of one term is its exponent: no log for the plain decay.
        double lnM = 0.0;
        if constexpr (oneTerm)
            lnM = (theta[0] - theta[1] * u) - (DeadTime ? std::log1p(ratio_ * mu) : 0.0);
        else
            lnM = std::log(m);
        const double lnY = y < stirlingFrom ? 0.0 : lnCounts_.empty() ? std::log(y) : lnCounts_[i];
        g.logLikelihood += (y > 0.0 ? y * lnM : 0.0) - m - lnFactorial(y, lnY);
        g.chi2 += (y - m) * (y - m) / m;
    }

    // The terms of sample i at theta into `to` (the exact ones are there
    // already), with d mu / d theta into dMu; returns mu and, where
    // Compared, mu at the point before.
    template <Update How, bool Compared>
    std::pair<double, double> terms(const Parameters& theta, const Parameters& delta,
                                    const double* from, double* to, std::size_t i, double u,
                                    Vector& dMu) const
    {
        const std::size_t n = samples();
        double mu = backgroundOf(theta);
        double muBefore = mu - backgroundOf(delta);
        for (int k = 0; k < Components; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * n + i;
            if constexpr (Compared)
                muBefore += from[at];
            double t = 0.0;
            if constexpr (How == Update::start || How == Update::exact) {
                t = to[at];
            } else if constexpr (How == Update::counts) {
                t = counts_[i];
                to[at] = t;
            } else {
                const double z = delta[2 * k] - delta[2 * k + 1] * u;
                t = from[at] + from[at] * expm1Taylor<How>(z);
                to[at] = t;
            }
            mu += t;
            dMu[2 * k] = t;
            dMu[2 * k + 1] = -u * t;
        }
        if constexpr (Background != BackgroundKind::none)
            dMu[derivativeCount - 1] = 1.0;
        return {mu, muBefore};
    }

    template <Update How, bool Judged>
    Evaluation pass(const Parameters& theta, const Parameters& delta, const double* from,
                    double* to) const
    {
        // Plain pointers and values: nothing the loop reads can change under
        // its stores.
        const double* const times = times_.data();
        const double* const counts = counts_.data();
        const std::size_t n = samples();
        const double origin = origin_;
        const double ratio = ratio_;
        // The canonical model's gain only where asked for; any other's pass
        // always has it, for its largest change.
        constexpr bool compared =
            How != Update::start && How != Update::counts && (Judged || !canonical);
        if constexpr (How == Update::start || How == Update::exact) {
            // The exps first, in a loop of their own: a call in the loop below
            // would make it keep its sums in memory around each one.
            for (int k = 0; k < Components; ++k)
                for (std::size_t i = 0; i < n; ++i)
                    to[static_cast<std::size_t>(k) * n + i] =
                        std::exp(theta[2 * k] - theta[2 * k + 1] * (times[i] - origin));
        }
        // A mean that is not finite and positive makes the point invalid; it is
        // found after the loop, in the sums and the smallest mean, so that the
        // loop takes no branch for it.
        Sums sums;
        for (std::size_t i = 0; i < n; ++i) {
            const double u = times[i] - origin;
            const double y = counts[i];
            Vector dMu;  // d mu / d theta
            const auto [mu, muBefore] = terms<How, compared>(theta, delta, from, to, i, u, dMu);
            sums.e.smallestMean = std::min(sums.e.smallestMean, mu);
            if constexpr (compared)
                sums.addChange(y, mu, muBefore, delta[0] - delta[1] * u, ratio);
            if constexpr (canonical)
                sums.addCanonical(y, mu, u);
            else
                sums.addGeneral(y, mu, u, dMu, ratio);
        }
        return sums.finish();
    }

    std::span<const double> times_;
    std::span<const double> counts_;
    std::span<const double> lnCounts_;
    double ratio_;
    double origin_;
    double fixedBackground_;
    double uHigh_;
};

enum class Step { taken, converged, stopped };

// The search: its likelihood, its point with the terms there and the
// evaluation, and the damping of its steps.
template <typename Model>
class Search {
public:
    using Parameters = typename Model::Parameters;
    using FreeMatrix = typename Model::FreeMatrix;
    using Evaluation = typename Model::Evaluation;
    static constexpr int freeCount = Model::freeCount;

    // `held`: the parameter that stays at its start (a profile's), or -1.
    Search(const Model& model, const Parameters& start, bool optimum, int held)
        : model_(model), theta_(start),
          here_(std::make_unique_for_overwrite<double[]>(termCount())),
          e_(model.at(start, optimum, here_.get())), held_(held)
    {}

    const Parameters& theta() const { return theta_; }
    const Evaluation& evaluation() const { return e_; }
    const double* terms() const { return here_.get(); }

    Step step();

private:
    std::size_t termCount() const
    {
        return static_cast<std::size_t>(Model::components) * model_.samples();
    }
    // Room for the terms at a trial point that may be refused; made when
    // first needed: the plain decay, whose steps are all sure, needs none.
    double* trialTerms()
    {
        if (!there_)
            there_ = std::make_unique_for_overwrite<double[]>(termCount());
        return there_.get();
    }
    std::optional<Step> newtonStep(const FreeMatrix& curvature, const Parameters& gradient);
    Step dampedStep(const FreeMatrix& curvature, const Parameters& gradient);

    const Model& model_;
    Parameters theta_;
    std::unique_ptr<double[]> here_;  // the terms at theta_
    std::unique_ptr<double[]> there_;
    Evaluation e_;
    // Levenberg and Marquardt's damping, a part of the information's
    // diagonal added to the curvature: 0 gives Newton's step.
    double damping_ = 0.0;
    int held_;
};

// Keeps parameter `held` (where it is one) out of the step: no score, and a
// row and a column of the unit matrix, so that its step is 0.
template <typename Vector, typename Matrix>
void holdParameter(int held, Vector& gradient, Matrix& information, Matrix& curvature)
{
    if (held < 0)
        return;
    gradient[held] = 0.0;
    for (Matrix* m : {&information, &curvature}) {
        m->row(held).setZero();
        m->col(held).setZero();
        (*m)(held, held) = 1.0;
    }
}

template <typename Model>
Step Search<Model>::step()
{
    Parameters gradient = e_.gradient.template head<freeCount>();
    FreeMatrix information = e_.information.template topLeftCorner<freeCount, freeCount>();
    FreeMatrix curvature = -e_.hessian.template topLeftCorner<freeCount, freeCount>();
    holdParameter(held_, gradient, information, curvature);
    // g^T I^-1 g: the squared distance to the optimum in units of the
    // errors. On a flat ridge rounding can hide every step's gain long
    // before a step is short in ln m, and this still ends the search.
    const Eigen::LDLT<FreeMatrix> scoring(information);
    const double distance = gradient.dot(scoring.solve(gradient));
    if (scoring.info() == Eigen::Success && scoring.isPositive() && distance >= 0.0
        && distance <= closeEnough)
        return Step::converged;
    if (const std::optional<Step> newton = newtonStep(curvature, gradient))
        return *newton;
    return dampedStep(curvature, gradient);
}

// Newton's step where it is short enough to be taken as it is; nothing
// where it is longer, or cannot be made.
template <typename Model>
std::optional<Step> Search<Model>::newtonStep(const FreeMatrix& curvature,
                                              const Parameters& gradient)
{
    const Eigen::LLT<FreeMatrix> newton(curvature);
    if (newton.info() != Eigen::Success)
        return std::nullopt;
    const Parameters delta = newton.solve(gradient);
    if (!(model_.lnMeanStep(delta, theta_, e_) <= Model::sureStep))
        return std::nullopt;
    const bool backgroundStays = model_.backgroundOf(theta_ + delta) == model_.backgroundOf(theta_);
    if (model_.termStep(delta) <= noChange && backgroundStays) {
        // No mean changes: the evaluation stands.
        theta_ += delta;
        damping_ = 0.0;
        return Step::converged;
    }
    // A sure step is taken where it is valid. The canonical model's terms
    // go in place (its pass needs none from before once an exact one has
    // made them); the rest keep theirs until the step is taken.
    if constexpr (Model::canonical) {
        const Evaluation trial = model_.moved(theta_, delta, here_.get(), here_.get(), false);
        if (!trial.valid) {
            model_.at(theta_, false, here_.get());
            return std::nullopt;
        }
        e_ = trial;
    } else {
        const Evaluation trial = model_.moved(theta_, delta, here_.get(), trialTerms(), false);
        if (!trial.valid)
            return std::nullopt;
        e_ = trial;
        std::swap(here_, there_);
    }
    theta_ += delta;
    damping_ = 0.0;
    return e_.largestChange <= tolerance ? Step::converged : Step::taken;
}

// A step that raises the likelihood, damped until it does. A step that does
// not is tried again with four times the damping, which about halves it and
// turns it towards the gradient; along the curved ridge of two components
// halving the step alone crawls.
template <typename Model>
Step Search<Model>::dampedStep(const FreeMatrix& curvature, const Parameters& g)
{
    const Parameters diagonal =
        e_.information.template topLeftCorner<freeCount, freeCount>().diagonal();
    const auto raise = [&](double factor) {
        damping_ = damping_ == 0.0 ? 1e-4 : factor * damping_;
    };
    for (int attempt = 0; attempt <= maxShortenings; ++attempt) {
        const FreeMatrix damped = curvature + FreeMatrix(damping_ * diagonal.asDiagonal());
        const Eigen::LLT<FreeMatrix> solver(damped);
        if (solver.info() != Eigen::Success) {
            raise(4.0);
            continue;
        }
        const Parameters delta = solver.solve(g);
        if (!delta.allFinite())
            return Step::stopped;
        const Evaluation trial = model_.moved(theta_, delta, here_.get(), trialTerms(), true);
        const double predicted = g.dot(delta) - 0.5 * delta.dot(damped * delta);
        // A gain within the rounding of its own sum, where the step promises
        // no more, says nothing: there the quadratic model is trusted.
        const double rounding = roundingOfSums * trial.gainScale;
        if (trial.valid
            && (trial.gain > 0.0 || (-trial.gain <= rounding && predicted <= rounding))) {
            if (trial.gain > 0.75 * predicted)
                damping_ = damping_ < 1e-8 ? 0.0 : damping_ / 4.0;
            else if (trial.gain < 0.25 * predicted)
                raise(2.0);
            theta_ += delta;
            e_ = trial;
            std::swap(here_, there_);
            return Step::taken;
        }
        raise(4.0);
    }
    return Step::stopped;
}

// Puts the faster component first (its lambda the larger): the parameters
// and the rows and columns of the matrices.
template <typename Vector, typename Matrix>
void orderComponents(Vector& theta, Matrix& information, Matrix& hessian)
{
    if (theta.size() < 4 || !(theta[3] > theta[1]))
        return;
    for (const auto& [a, b] : {std::pair{0, 2}, std::pair{1, 3}}) {
        std::swap(theta[a], theta[b]);
        for (Matrix* m : {&information, &hessian}) {
            m->row(a).swap(m->row(b));
            m->col(a).swap(m->col(b));
        }
    }
}

// What the maximisation is given.
struct Problem {
    const CountSeries& series;
    const ModelShape& shape;
    const ModelStart& start;
};

template <int Components, BackgroundKind Background, bool DeadTime>
LikelihoodMaximum maximise(const Problem& p)
{
    using Model = Likelihood<Components, Background, DeadTime>;
    const Model model(p.series, p.shape.deadTimeRatio, p.start.background);
    typename Model::Parameters theta;
    for (int k = 0; k < Components; ++k) {
        theta[2 * k] = p.start.lnAmplitudes.at(static_cast<std::size_t>(k));
        theta[2 * k + 1] = p.start.rates.at(static_cast<std::size_t>(k));
    }
    if constexpr (Background == BackgroundKind::fitted)
        theta[Model::freeCount - 1] = p.start.background;

    const int held = p.start.heldRate ? 2 * static_cast<int>(*p.start.heldRate) + 1 : -1;
    Search<Model> search(model, theta, p.start.optimum, held);
    LikelihoodMaximum out;
    out.converged = p.start.optimum && search.evaluation().valid;
    for (int step = 1; step <= maxIterations && search.evaluation().valid && !out.converged;
         ++step) {
        out.iterations = step;
        const Step s = search.step();
        out.converged = s == Step::converged;
        if (s == Step::stopped)
            break;
    }
    const typename Model::Evaluation& e = search.evaluation();
    out.valid = e.valid;
    if (!out.valid)
        return out;
    out.theta = search.theta();
    out.background = model.backgroundOf(search.theta());
    out.information = e.information;
    out.hessian = e.hessian;
    const Goodness g = model.goodness(search.theta(), search.terms());
    out.logLikelihood = g.logLikelihood;
    out.pearsonChi2 = g.chi2;
    out.converged =
        out.converged && std::isfinite(out.logLikelihood) && std::isfinite(out.pearsonChi2);
    orderComponents(out.theta, out.information, out.hessian);
    return out;
}

template <int Components, BackgroundKind Background>
LikelihoodMaximum withDeadTime(const Problem& p)
{
    if (p.shape.deadTimeRatio != 0.0)
        return maximise<Components, Background, true>(p);
    return maximise<Components, Background, false>(p);
}

template <int Components>
LikelihoodMaximum withBackground(const Problem& p)
{
    switch (p.shape.background) {
    case BackgroundKind::fixed:
        return withDeadTime<Components, BackgroundKind::fixed>(p);
    case BackgroundKind::fitted:
        return withDeadTime<Components, BackgroundKind::fitted>(p);
    case BackgroundKind::none:
        break;
    }
    return withDeadTime<Components, BackgroundKind::none>(p);
}

}  // namespace

LikelihoodMaximum maximiseLikelihood(const CountSeries& series, const ModelShape& shape,
                                     const ModelStart& start)
{
    const Problem p{series, shape, start};
    if (shape.components == ComponentCount::two)
        return withBackground<2>(p);
    return withBackground<1>(p);
}

}  // namespace decayfit
