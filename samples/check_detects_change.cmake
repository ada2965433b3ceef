# An intact copy of the sample files must pass make_samples.py --check, and a
# copy with one changed intensity must fail it; otherwise the check in
# samples_match_script proves nothing.
include("${CMAKE_CURRENT_LIST_DIR}/../tests/support/check_detects_change.cmake")
require_variables(PYTHON SCRIPT SOURCE_DIR WORK_DIR)

fresh_folder("${WORK_DIR}")
file(COPY "${SOURCE_DIR}/input_ba.txt" "${SOURCE_DIR}/input_p.txt" "${SOURCE_DIR}/ag.txt"
     DESTINATION "${WORK_DIR}")
set(CHECK "${PYTHON}" "${SCRIPT}" --check --dir "${WORK_DIR}")
expect_check(passes "intact copy")

foreach(name input_ba.txt input_p.txt ag.txt)
    file(READ "${WORK_DIR}/${name}" text)
    # Add 1 to the last intensity of the file: the smallest plausible edit.
    if(NOT text MATCHES "([0-9]+)\n$")
        message(FATAL_ERROR "${name}: does not end in a number and a line end")
    endif()
    math(EXPR bumped "${CMAKE_MATCH_1} + 1")
    string(REGEX REPLACE "[0-9]+\n$" "${bumped}\n" changed "${text}")
    file(WRITE "${WORK_DIR}/${name}" "${changed}")
    expect_check(fails "${name} with its last intensity changed")
    file(WRITE "${WORK_DIR}/${name}" "${text}")
endforeach()
