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

# Sets `changed` to `intact` with the `decimal`-th digit after the point of
# the first figure that `head` (a regular expression up to the figure) leads
# to, changed by 1 in its last place.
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

# Sets `changed` to `intact` with the value of the first line that `head`
# leads to replaced by `value`.
function(set_value head value)
    string(REGEX MATCH "\n${head} [^\n]+" found "${intact}")
    if(NOT found)
        message(FATAL_ERROR "no `${head}` in the reference")
    endif()
    string(REGEX REPLACE " [^ ]+$" " ${value}" replaced "${found}")
    string(REPLACE "${found}" "${replaced}" result "${intact}")
    set(changed "${result}" PARENT_SCOPE)
endfunction()

# For each of `cases` ("passes|fails", "digit|value", head, decimal or value,
# what it is), writes `intact` so changed to `copy` and runs CHECK on it.
macro(expect_changed_copies copy)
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
endmacro()
