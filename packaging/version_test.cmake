# The program's version is project()'s; every file that names it for the
# package must say the same, or dpkg, lintian, software centres and man show
# a package that contradicts itself: the Debian changelog's newest entry, the
# AppStream data's newest release and both manual pages' headers.
#   cmake -DVERSION=1.0.0 -DSOURCE=<source tree> -P version_test.cmake
if(NOT DEFINED VERSION OR NOT DEFINED SOURCE)
    message(FATAL_ERROR "VERSION and SOURCE must be set")
endif()

# Each file: the first line that states a version, and how to read it there.
set(places
    "debian/changelog|^decayfit \\(|^decayfit \\(([^)]*)\\) "
    "packaging/org.example.decayfit.metainfo.xml|<release |<release version=\"([^\"]*)\""
    "packaging/man/decayfit.1|^\\.TH |\"decayfit ([^\"]*)\""
    "packaging/man/ru/decayfit.1|^\\.TH |\"decayfit ([^\"]*)\"")

set(differing)
foreach(place IN LISTS places)
    string(REPLACE "|" ";" place "${place}")
    list(GET place 0 file)
    list(GET place 1 line_pattern)
    list(GET place 2 version_pattern)
    file(STRINGS ${SOURCE}/${file} line REGEX "${line_pattern}" LIMIT_COUNT 1 ENCODING UTF-8)
    if(line MATCHES "${version_pattern}")
        set(found "${CMAKE_MATCH_1}")
    else()
        set(found "none")
    endif()
    if(NOT found STREQUAL VERSION)
        list(APPEND differing "${file} says ${found}")
    endif()
endforeach()

if(differing)
    list(JOIN differing "; " differing)
    message(FATAL_ERROR "not version ${VERSION}: ${differing}")
endif()
