# The libraries that orvad uses. scripts/setup installs them.

find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED)

if(WIN32)
    include(cmake/WindowsLibraries.cmake)
else()
    find_package(PkgConfig REQUIRED)
    foreach(package fmt libcurl libmpg123 libsodium libutf8proc portaudio-2.0 re2 sqlite3 yaml-cpp zlib)
        pkg_check_modules(${package} REQUIRED QUIET ${package})
        add_library(system::${package} INTERFACE IMPORTED)
        target_link_libraries(system::${package} INTERFACE ${${package}_LINK_LIBRARIES})
    endforeach()
endif()

# Asio's own functions are compiled once, in async/asio.cpp.
target_compile_definitions(orva_settings INTERFACE BOOST_ASIO_SEPARATE_COMPILATION BOOST_ASIO_NO_DEPRECATED)
target_link_libraries(orva_settings INTERFACE Boost::headers Threads::Threads system::fmt)
