# The viewer behind "/api-doc/": fetched once into a cache that all checkouts share, checked, and embedded.

function(orva_embed_documentation_viewer source)
    set(version 5.36.0)
    set(expected_hash 685a2b38b5d6eab2dbc096a8596db11cc7409cdb671d2e3bec8f9b017d0d566b)

    set(cache "$ENV{XDG_CACHE_HOME}")
    if(NOT cache)
        set(cache "$ENV{HOME}/.cache")
    endif()
    set(cache "${cache}/orvad")
    set(folder "${cache}/swagger-ui-dist-${version}")
    set(archive "${folder}.tgz")

    file(LOCK "${folder}.lock" GUARD FUNCTION)
    if(NOT EXISTS "${archive}")
        # Unlike an installation, packing runs none of the package's scripts.
        execute_process(COMMAND npm pack --ignore-scripts --loglevel=error swagger-ui-dist@${version}
                        WORKING_DIRECTORY "${cache}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(SHA256 "${archive}" hash)
    if(NOT hash STREQUAL expected_hash)
        file(REMOVE "${archive}")
        message(FATAL_ERROR "${archive} had the SHA-256 ${hash}, not ${expected_hash}, and was removed.")
    endif()

    set(script "${folder}/package/swagger-ui-bundle.js")
    set(style "${folder}/package/swagger-ui.css")
    if(NOT EXISTS "${script}" OR NOT EXISTS "${style}")
        file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${folder}" PATTERNS "*/swagger-ui-bundle.js" "*/swagger-ui.css")
    endif()
    set_source_files_properties("${source}" PROPERTIES
        COMPILE_DEFINITIONS "ORVA_VIEWER_SCRIPT=\"${script}\";ORVA_VIEWER_STYLE=\"${style}\"")
endfunction()
