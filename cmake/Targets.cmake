# The kinds of target. Sources are found by folder, so a new file needs no edit here.

# A library that only holds the precompiled form of `header`, which includes nothing of the project.
function(orva_precompiled_header name header)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "")
    add_library(${name} OBJECT "${source}")
    target_link_libraries(${name} PRIVATE orva_settings)
    target_precompile_headers(${name} PRIVATE "${header}")

    # A precompiled header holds the paths of its checkout. It is therefore never cached, and stands in
    # the cache keys of its users by a sum of what it was made from.
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "")
    file(SHA256 "${header}" sum)
    execute_process(COMMAND dpkg-query --show "lib*-dev" "*json*-dev" OUTPUT_VARIABLE packages ERROR_QUIET)
    string(REGEX MATCHALL "[^\n]*(boost|fmt|json|expected|stdc|libc6|gtest|gmock)[^\n]*" versions "${packages}")
    file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.pch.sum"
         CONTENT "${sum} ${versions}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
endfunction()

# The static library `orva_<folder>`. It sees the layers declared before it and links `ARGN` privately.
function(orva_layer folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    list(FILTER sources EXCLUDE REGEX "/(${ORVA_OTHER_SYSTEM}/[^/]*|main\\.cpp)$")
    if(NOT sources)
        return()
    endif()
    add_library(orva_${folder} STATIC ${sources})
    target_link_libraries(orva_${folder} PUBLIC orva_settings ${ORVA_TOP_LAYER} PRIVATE ${ARGN})
    target_precompile_headers(orva_${folder} REUSE_FROM orva_pch)
    set(ORVA_TOP_LAYER orva_${folder} CACHE INTERNAL "")
endfunction()

unset(ORVA_TOP_LAYER CACHE)
if(WIN32)
    set(ORVA_OTHER_SYSTEM posix)
else()
    set(ORVA_OTHER_SYSTEM windows)
endif()
