# The kinds of target. Sources are found by folder, so a new file needs no edit here.

# CMake would also name the header by its absolute path, which ccache cannot see through.
set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -include-pch -Xclang <PCH_FILE>)

# A library that only holds the precompiled form of `header`, which includes nothing of src/.
function(orva_precompiled_header name header)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "")
    add_library(${name} OBJECT "${source}")
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE orva_settings ${ARGN})
    target_precompile_headers(${name} PRIVATE "<${header}>")

    # A precompiled header holds the paths of its checkout, so it is never cached, and a fixed sum stands
    # for it in the cache keys of its users. They still depend on every header that it was made from.
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "")
    file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.pch.sum" CONTENT "${name}")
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
