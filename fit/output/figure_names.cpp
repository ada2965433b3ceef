#include "fit/output/figure_names.h"

namespace decayfit {

std::string_view halfLifeIntervalName(HalfLifeInterval::Kind kind)
{
    switch (kind) {
    case HalfLifeInterval::Kind::bounded:
        return "bounded";
    case HalfLifeInterval::Kind::twoRays:
        return "two_rays";
    case HalfLifeInterval::Kind::undefined:
        break;
    }
    return "undefined";
}

std::string_view backgroundKindName(BackgroundKind kind)
{
    switch (kind) {
    case BackgroundKind::fixed:
        return "fixed";
    case BackgroundKind::fitted:
        return "fitted";
    case BackgroundKind::none:
        break;
    }
    return "none";
}

std::string_view backgroundErrorSourceName(BackgroundErrorSource source)
{
    switch (source) {
    case BackgroundErrorSource::squareRootOfB:
        return "square_root_of_b";
    case BackgroundErrorSource::zeroNotACount:
        return "zero_not_a_count";
    case BackgroundErrorSource::given:
        break;
    }
    return "given";
}

std::string_view backgroundFallbackName(BackgroundFallback fallback)
{
    switch (fallback) {
    case BackgroundFallback::singularInformation:
        return "singular_information";
    case BackgroundFallback::notConverged:
        return "not_converged";
    case BackgroundFallback::none:
        break;
    }
    return "none";
}

std::string_view twoComponentFallbackName(TwoComponentFallback fallback)
{
    switch (fallback) {
    case TwoComponentFallback::singularInformation:
        return "singular_information";
    case TwoComponentFallback::notDecaying:
        return "not_decaying";
    case TwoComponentFallback::componentUndetermined:
        return "component_undetermined";
    case TwoComponentFallback::halfLivesClose:
        return "half_lives_close";
    case TwoComponentFallback::notConverged:
        return "not_converged";
    case TwoComponentFallback::none:
        break;
    }
    return "none";
}

std::string_view intervalMethodName(IntervalMethod method)
{
    switch (method) {
    case IntervalMethod::student:
        return "student";
    case IntervalMethod::profileLikelihood:
        return "profile_likelihood";
    case IntervalMethod::wald:
        break;
    }
    return "wald";
}

std::string_view parameterName(Parameter parameter)
{
    switch (parameter) {
    case Parameter::amplitude1:
        return "A1";
    case Parameter::halfLife1:
        return "T1";
    case Parameter::amplitude2:
        return "A2";
    case Parameter::halfLife2:
        return "T2";
    case Parameter::background:
        break;
    }
    return "B";
}

}  // namespace decayfit
