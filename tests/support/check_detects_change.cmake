# Steps shared by the scripts (run with cmake -P) that prove a generator's
# --check can fail: on copies of the committed files, CHECK (a command line)
# must pass the intact copies and each copy that another machine could make,
# and fail each really changed copy.

# Stops the script unless each named variable is set.
function(require_variables)
    foreach(var IN LISTS ARGN)
        if(NOT DEFINED ${var})
            message(FATAL_ERROR "${var} not set")
        endif()
    endforeach()
endfunction()

# An empty folder for the copies.
function(fresh_folder folder)
    file(REMOVE_RECURSE "${folder}")
    file(MAKE_DIRECTORY "${folder}")
endfunction()

# Runs CHECK on the copies as they are now and stops the script with a
# message naming `what` unless the check `passes` or `fails` as said. Exit
# 77 (the check's own tools missing) ends the script as skipped; a macro, so
# that its return() ends the calling script.
macro(expect_check outcome what)
    execute_process(COMMAND ${CHECK} RESULT_VARIABLE check_status
                    OUTPUT_VARIABLE check_output ERROR_VARIABLE check_output)
    if(check_status EQUAL 77)
        message("skipped: ${check_output}")
        return()
    elseif("${outcome}" STREQUAL "passes")
        if(NOT check_status EQUAL 0)
            message(FATAL_ERROR "${what}: rejected (exit ${check_status})\n${check_output}")
        endif()
    elseif("${outcome}" STREQUAL "fails")
        if(check_status EQUAL 0)
            message(FATAL_ERROR "${what}: passed the check")
        endif()
    else()
        message(FATAL_ERROR "expect_check: `passes` or `fails`, not `${outcome}`")
    endif()
endmacro()
