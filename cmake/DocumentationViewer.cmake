# The viewer behind "/api-doc/": fetched once into a cache that all checkouts share, checked, and embedded.
# Each build folder keeps the files that it embeds, so that configuring it again needs neither the network
# nor that cache: another home, as under sudo or a service account, has none.

# The checked package in the shared cache, fetched when it is not there yet. Sets `archive` in the caller.
function(orva_fetch_documentation_viewer version expected_hash)
    set(cache "$ENV{XDG_CACHE_HOME}")
    if(NOT cache)
        set(cache "$ENV{HOME}/.cache")
    endif()
    set(cache "${cache}/orvad")
    set(tarball "${cache}/swagger-ui-dist-${version}.tgz")

    file(MAKE_DIRECTORY "${cache}")
    file(LOCK "${cache}/swagger-ui-dist-${version}.lock" GUARD FUNCTION)
    if(NOT EXISTS "${tarball}")
        # Unlike an installation, packing runs none of the package's scripts.
        execute_process(COMMAND npm pack --ignore-scripts --loglevel=error swagger-ui-dist@${version}
                        WORKING_DIRECTORY "${cache}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(SHA256 "${tarball}" hash)
    if(NOT hash STREQUAL expected_hash)
        file(REMOVE "${tarball}")
        message(FATAL_ERROR "${tarball} had the SHA-256 ${hash}, not ${expected_hash}, and was removed.")
    endif()
    set(archive "${tarball}" PARENT_SCOPE)
endfunction()

function(orva_embed_documentation_viewer source)
    set(version 5.36.0)
    set(expected_hash 685a2b38b5d6eab2dbc096a8596db11cc7409cdb671d2e3bec8f9b017d0d566b)

    set(kept "${CMAKE_BINARY_DIR}/swagger-ui-dist-${version}")
    set(script "${kept}/package/swagger-ui-bundle.js")
    set(style "${kept}/package/swagger-ui.css")
    if(NOT EXISTS "${script}" OR NOT EXISTS "${style}")
        orva_fetch_documentation_viewer(${version} ${expected_hash})
        # Renamed into place whole, so that an interrupted configure leaves no half of a file to embed.
        file(REMOVE_RECURSE "${kept}" "${kept}.partial")
        file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${kept}.partial"
             PATTERNS "*/swagger-ui-bundle.js" "*/swagger-ui.css")
        file(RENAME "${kept}.partial" "${kept}")
    endif()
    set_source_files_properties("${source}" PROPERTIES
        COMPILE_DEFINITIONS "ORVA_VIEWER_SCRIPT=\"${script}\";ORVA_VIEWER_STYLE=\"${style}\"")
endfunction()
