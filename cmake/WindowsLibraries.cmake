# The static libraries that scripts/build-windows-libraries makes, and what each needs of Windows.

function(orva_windows_library package file)
    cmake_parse_arguments(PARSE_ARGV 2 library "" DEFINE NEEDS)
    find_library(${package}_archive lib${file}.a REQUIRED)
    add_library(system::${package} INTERFACE IMPORTED)
    target_compile_definitions(system::${package} INTERFACE ${library_DEFINE})
    target_link_libraries(system::${package} INTERFACE "${${package}_archive}" ${library_NEEDS})
endfunction()

orva_windows_library(fmt fmt)
orva_windows_library(zlib z)
orva_windows_library(libcurl curl DEFINE CURL_STATICLIB NEEDS system::zlib bcrypt crypt32 normaliz)
orva_windows_library(libmpg123 mpg123 NEEDS shlwapi)
orva_windows_library(libsodium sodium DEFINE SODIUM_STATIC)
orva_windows_library(libutf8proc utf8proc DEFINE UTF8PROC_STATIC)
orva_windows_library(portaudio-2.0 portaudio NEEDS winmm)
orva_windows_library(re2 re2)
orva_windows_library(sqlite3 sqlite3)
orva_windows_library(yaml-cpp yaml-cpp)

target_include_directories(orva_settings SYSTEM INTERFACE "${ORVA_WINDOWS_LIBRARIES}/include")
target_link_libraries(orva_settings INTERFACE iphlpapi mswsock ntdll shlwapi ws2_32)
