# Fails unless the module's dynamic symbol table defines the entry point and
# nothing else of the program's (or of the static libraries linked into it).
#   cmake -DNM=nm -DMODULE=decayfit-plot.so -DSYMBOL=decayfit_write_plots_v1 -P check_module_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(functions "")
foreach(line IN LISTS lines)
    string(REGEX MATCH "^[^ ]+ [^ ]+" entry "${line}")
    string(REPLACE " " ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 type)
    # The linker's own markers of the data segments are not the program's.
    if(name MATCHES "^(__bss_start|_edata|_end|_init|_fini)$")
        continue()
    endif()
    list(APPEND functions "${name}")
endforeach()
if(NOT functions STREQUAL "${SYMBOL}")
    message(FATAL_ERROR "${MODULE} exports [${functions}], expected only [${SYMBOL}]")
endif()
