# Hardening flags for the release package: the ones Debian builds its own
# packages with (dpkg-buildflags, every hardening feature on), or the same set
# by hand where dpkg is missing. Optimisation and debug flags stay the build
# type's, so the numeric flags of the fit are untouched.
if(DECAYFIT_SANITIZE OR DECAYFIT_BUILD_FUZZ)
    message(FATAL_ERROR "DECAYFIT_HARDENING is for the release build, not with sanitizers or fuzzing")
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    message(FATAL_ERROR "DECAYFIT_HARDENING needs an optimised build: _FORTIFY_SOURCE does nothing at -O0")
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        # Run in the source tree: its path is the one -ffile-prefix-map hides.
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    "DEB_${kind}_MAINT_STRIP=-g -O2" ${DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(hardening_${kind} UNIX_COMMAND "${flags}")
    endforeach()
else()
    set(hardening_CPPFLAGS -D_FORTIFY_SOURCE=2)
    set(hardening_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
    set(hardening_LDFLAGS -Wl,-z,relro -Wl,-z,now)
endif()
list(JOIN hardening_CPPFLAGS " " shown_cpp)
list(JOIN hardening_CXXFLAGS " " shown_cxx)
list(JOIN hardening_LDFLAGS " " shown_ld)
message(STATUS "Hardening: ${shown_cpp} ${shown_cxx} ${shown_ld}")
add_compile_options(${hardening_CPPFLAGS} ${hardening_CXXFLAGS})
add_link_options(${hardening_LDFLAGS})

# A position-independent executable, so address randomisation moves the
# program too, not only its libraries.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
