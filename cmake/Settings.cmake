# How everything is compiled and linked: the target `orva_settings`.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    message(FATAL_ERROR "orvad needs Clang 19 or later: GCC 12 miscompiles its coroutines. Run scripts/setup.")
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_FLAGS_DEBUG "-O0 -gline-tables-only")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>") # thin: no object is copied

add_library(orva_settings INTERFACE)
target_include_directories(orva_settings INTERFACE "${PROJECT_SOURCE_DIR}/src")
target_compile_options(orva_settings INTERFACE
    -Wall -Wextra -Werror -Wimplicit-fallthrough -Wnon-virtual-dtor
    -Wno-missing-field-initializers # leaving members out of a designated initializer is the point of one
    -fdebug-compilation-dir=. -ffunction-sections)
target_link_options(orva_settings INTERFACE -fuse-ld=lld -Wl,--gc-sections)

if(ORVA_SANITIZE)
    target_compile_options(orva_settings INTERFACE -fsanitize=${ORVA_SANITIZE} -fno-sanitize-recover=all)
    target_link_options(orva_settings INTERFACE -fsanitize=${ORVA_SANITIZE})
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_definitions(orva_settings INTERFACE _GLIBCXX_ASSERTIONS)
elseif(NOT WIN32)
    target_compile_options(orva_settings INTERFACE -fstack-protector-strong -D_FORTIFY_SOURCE=2)
    target_link_options(orva_settings INTERFACE -Wl,--as-needed)
endif()

if(WIN32)
    target_compile_definitions(orva_settings INTERFACE
        _WIN32_WINNT=0x0A00 UNICODE WIN32_LEAN_AND_MEAN NOGDI NOMINMAX=1)
    # Every thread gets as much stack as on Linux.
    target_link_options(orva_settings INTERFACE -Wl,--stack,8388608)
endif()

# Paths are hashed relative to the checkout, so that checkouts in different folders share one cache.
find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env
        "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_PCH_EXTSUM=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime "${CCACHE}")
endif()
