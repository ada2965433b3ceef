# Runs a checker and fails when it exits non-zero or, with QUIET set, when it
# prints anything at all: desktop-file-validate reports hints yet exits 0.
# IGNORE_STDOUT leaves the standard output out of both (a formatter's page).
#   cmake [-DQUIET=ON] [-DIGNORE_STDOUT=ON] -DCOMMAND="prog;arg;..." -P run_check.cmake
if(NOT DEFINED COMMAND)
    message(FATAL_ERROR "COMMAND not set")
endif()
if(IGNORE_STDOUT)
    execute_process(COMMAND ${COMMAND} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    set(out "")
else()
    execute_process(COMMAND ${COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
message("${out}${err}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "exit status ${rc}")
endif()
if(QUIET AND NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "the checker reported something")
endif()
