# An intact copy of the counting models' reference must pass --check, and so
# must a copy changed as another CPU or library version changes it; copies
# with one figure, count or word really changed must fail it. Otherwise
# models_reference_matches_script proves nothing.
include("${CMAKE_CURRENT_LIST_DIR}/../support/check_detects_change.cmake")
require_variables(PYTHON SCRIPT REFERENCE WORK_DIR)

fresh_folder("${WORK_DIR}")
set(copy "${WORK_DIR}/models_reference.txt")
set(CHECK "${PYTHON}" "${SCRIPT}" --check --file "${copy}")
file(READ "${REFERENCE}" intact)
file(WRITE "${copy}" "${intact}")
expect_check(passes "intact copy")

# Sets `changed` to the reference with the `decimal`-th digit after the point
# of the first figure that `head` (a regular expression up to the figure)
# leads to, changed by 1.
function(change_digit head decimal)
    string(REPEAT "[0-9]" ${decimal} digits)
    string(REGEX MATCH "\n${head} -?[0-9]+\\.${digits}" found "${intact}")
    if(NOT found)
        message(FATAL_ERROR "no figure after `${head}` with ${decimal} decimals in the reference")
    endif()
    string(REGEX REPLACE "(.)$" "" start "${found}")
    string(REGEX MATCH "(.)$" last "${found}")
    if(last STREQUAL "5")
        set(other "6")
    else()
        set(other "5")
    endif()
    string(REPLACE "${found}" "${start}${other}" result "${intact}")
    set(changed "${result}" PARENT_SCOPE)
endfunction()

# Sets `changed` to the reference with the value of the first line that
# `head` leads to replaced by `value`.
function(set_value head value)
    string(REGEX MATCH "\n${head} [^\n]+" found "${intact}")
    if(NOT found)
        message(FATAL_ERROR "no `${head}` in the reference")
    endif()
    string(REGEX REPLACE " [^ ]+$" " ${value}" replaced "${found}")
    string(REPLACE "${found}" "${replaced}" result "${intact}")
    set(changed "${result}" PARENT_SCOPE)
endfunction()

# The check lets a figure move by 1e-9 of it; a half-life near 150 in its
# 12th decimal moves by less, one in its 5th by more.
set(cases
    "passes|digit|case silver model\\.c2\\.half_life|12|a half-life in its 12th decimal"
    "passes|digit|case silver_background model\\.corr\\.half_life1\\.half_life2|14|a correlation in its 14th decimal"
    "fails|digit|case silver model\\.c2\\.half_life|5|a half-life in its 5th decimal"
    "fails|digit|case dead_time_20 model\\.c1\\.half_life_error|6|an error in its 6th decimal"
    "fails|digit|case background_30_fixed line\\.parts\\.from_background|5|S's part of the line's sigma(T) in its 5th decimal"
    "fails|digit|case background_5_fitted comparison\\.delta|5|a likelihood ratio in its 5th decimal"
    "fails|digit|case silver sample 5\\.0|1|a count"
    "fails|digit|case dead_time_2 option dead_time|12|the dead time in its 12th decimal"
    "fails|value|case inseparable fallback_two|none|a fallback made none"
    "fails|value|case background_not_reached fallback_background|singular_information|another fallback's reason"
    "fails|value|case dead_time_20 large_corrections|0,1,2,3,4,5|a dead-time warning fewer"
    "fails|value|case silver model\\.c2\\.half_life_error|undefined|a defined figure made undefined"
    "fails|value|case background_30_fitted model\\.poor_fit|1.0|a good fit made a poor one"
)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 outcome)
    list(GET fields 1 how)
    list(GET fields 2 head)
    list(GET fields 3 argument)
    list(GET fields 4 what)
    if(how STREQUAL "digit")
        change_digit("${head}" ${argument})
    else()
        set_value("${head}" "${argument}")
    endif()
    if(changed STREQUAL intact)
        message(FATAL_ERROR "${what}: the copy is unchanged")
    endif()
    file(WRITE "${copy}" "${changed}")
    expect_check(${outcome} "${what}")
endforeach()
