# An intact copy of the statistics reference must pass --check, and copies
# with one figure changed, slightly or to undefined, must fail it; otherwise
# statistics_reference_matches_script proves nothing.
foreach(var PYTHON SCRIPT REFERENCE WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(copy "${WORK_DIR}/statistics_reference.txt")
file(READ "${REFERENCE}" intact)

# Sets `rc` to the exit status of --check on the copy holding `text`.
macro(check_copy text)
    file(WRITE "${copy}" "${text}")
    execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --check --file "${copy}"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
endmacro()

check_copy("${intact}")
if(rc EQUAL 77)
    message("skipped: numpy, scipy or statsmodels missing")
    return()
elseif(NOT rc EQUAL 0)
    message(FATAL_ERROR "intact copy rejected (exit ${rc})")
endif()

# An exact figure, and one from statsmodels (allowed to move by 1e-12), each
# changed in the ninth digit after the point.
set(digit "[0-9]")
foreach(key "line.slope" "poisson.half_life")
    string(REGEX MATCH "decay [a-z_]+ ${key} -?${digit}\\.${digit}${digit}${digit}${digit}${digit}${digit}${digit}${digit}${digit}"
           found "${intact}")
    if(NOT found)
        message(FATAL_ERROR "no ${key} with nine decimals in the reference")
    endif()
    string(REGEX REPLACE "(.)$" "" head "${found}")
    string(REGEX MATCH "(.)$" last "${found}")
    if(last STREQUAL "5")
        set(other "6")
    else()
        set(other "5")
    endif()
    string(REPLACE "${found}" "${head}${other}" changed "${intact}")
    check_copy("${changed}")
    if(rc EQUAL 0)
        message(FATAL_ERROR "${key} changed in the ninth decimal passed the check")
    endif()
endforeach()

string(REGEX REPLACE "(decay [a-z_]+ line\\.slope_error) [^\n]+" "\\1 undefined" changed "${intact}")
check_copy("${changed}")
if(rc EQUAL 0)
    message(FATAL_ERROR "a defined figure made undefined passed the check")
endif()
