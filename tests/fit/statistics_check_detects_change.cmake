# An intact copy of the statistics reference must pass --check, and so must
# copies changed as another CPU or library version changes them; copies with
# one figure really changed must fail it. Otherwise
# statistics_reference_matches_script proves nothing, or fails on the next
# machine.
include("${CMAKE_CURRENT_LIST_DIR}/../support/check_detects_change.cmake")
require_variables(PYTHON SCRIPT REFERENCE WORK_DIR)

fresh_folder("${WORK_DIR}")
set(copy "${WORK_DIR}/statistics_reference.txt")
set(CHECK "${PYTHON}" "${SCRIPT}" --check --file "${copy}")
file(READ "${REFERENCE}" intact)
file(WRITE "${copy}" "${intact}")
expect_check(passes "intact copy")

# Changes the check lets pass (1e-9 relative; a figure that is 0 up to
# rounding is held to 1e-12 of its scale) and changes it must refuse: an
# input or an exact line of given doubles by one unit of its twelfth
# decimal, a figure by ten times the tolerance, rounding noise grown into a
# number, a defined figure made undefined.
set(cases
    "passes|digit|decay [a-z_]+ poisson\\.half_life|12|a Poisson half-life in its 12th decimal"
    "passes|digit|quantile [0-9]+ 0\\.975|13|a quantile in its 13th decimal"
    "passes|value|decay exact_halving poisson\\.chi2_per_dof|9.1e-30|chi2 per degree 0 up to rounding, as another CPU makes it"
    "passes|value|decay exact_halving line\\.residual_sd|3.3e-16|a residual spread 0 up to rounding, as another C library makes it"
    "fails|digit|decay [a-z_]+ line\\.slope|7|the slope of the line on ln y in its 7th decimal"
    "fails|digit|decay [a-z_]+ poisson\\.half_life|7|a Poisson half-life in its 7th decimal"
    "fails|digit|quantile [0-9]+ 0\\.975|8|a quantile in its 8th decimal"
    "fails|digit|decay [a-z_]+ sample|12|a sample's time in its 12th decimal"
    "fails|digit|line [a-z_0-9]+ sxx|12|an exact sum of squares in its 12th decimal"
    "fails|value|decay exact_halving poisson\\.chi2_per_dof|1e-9|chi2 per degree 0 up to rounding made 1e-9"
    "fails|value|decay exact_halving line\\.residual_sd|1e-10|a residual spread 0 up to rounding made 1e-10"
    "fails|value|decay [a-z_]+ line\\.slope_error|undefined|a defined figure made undefined"
    "fails|digit|decay three_samples poisson\\.p_value|7|a chi2 p-value in its 7th decimal"
    "fails|digit|decay noisy_counts poisson\\.scaled_half_life_error|7|a scaled error in its 7th decimal"
    "fails|value|decay no_clear_decay line\\.interval_kind|bounded|two rays made a bounded interval"
    "fails|value|decay counts_over_background poisson\\.poor_fit|0.0|a poor fit made a good one"
)
expect_changed_copies("${copy}")
