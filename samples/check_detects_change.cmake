# An intact copy of the sample files must pass make_samples.py --check, and a
# copy with one changed intensity must fail it; otherwise the check in
# samples_match_script proves nothing.
foreach(var PYTHON SCRIPT SOURCE_DIR WORK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${SOURCE_DIR}/input_ba.txt" "${SOURCE_DIR}/input_p.txt" DESTINATION "${WORK_DIR}")

execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --check --dir "${WORK_DIR}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "intact copy rejected (exit ${rc})")
endif()

foreach(name input_ba.txt input_p.txt)
    file(COPY "${SOURCE_DIR}/${name}" DESTINATION "${WORK_DIR}")
    file(READ "${WORK_DIR}/${name}" text)
    # Add 1 to the last intensity of the file: the smallest plausible edit.
    if(NOT text MATCHES "([0-9]+)\n$")
        message(FATAL_ERROR "${name}: does not end in a number and a line end")
    endif()
    math(EXPR bumped "${CMAKE_MATCH_1} + 1")
    string(REGEX REPLACE "[0-9]+\n$" "${bumped}\n" text "${text}")
    file(WRITE "${WORK_DIR}/${name}" "${text}")

    execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --check --dir "${WORK_DIR}"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
        message(FATAL_ERROR "${name}: changed copy passed the check")
    endif()
    file(COPY "${SOURCE_DIR}/${name}" DESTINATION "${WORK_DIR}")
endforeach()
