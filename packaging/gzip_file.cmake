# Compresses INPUT to OUTPUT as Debian wants it: best compression, and no name or
# time stamp in the header, so the same file always gives the same bytes.
foreach(var GZIP INPUT OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
execute_process(COMMAND "${GZIP}" -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
