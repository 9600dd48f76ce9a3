#pragma once

// How the server offers a folder of web pages, such as a front end's build, beside the API. Set up on the
// loop thread before serving begins.

#include <string>
#include <string_view>

#include "net/router.h"
#include "platform/path.h"

namespace orva {

/// The content type for a file's extension, with the charset UTF-8 for text; "application/octet-stream" for
/// an unknown one.
std::string content_type_for(std::string_view file_name);

/// Lets only pages of the response's own origin frame it: the owner works with the token in such a page, and
/// another site that framed it could watch or steer that work.
void refuse_framing_by_other_sites(Response& response);

/// Serves the files below `root` at `prefix` ("/ui") and below it, with byte ranges and conditional requests.
/// A folder is answered with its "index.html". A path that names nothing, or that could lead out of `root`,
/// gets the "index.html" of `root`, so that a single-page application can do its own routing. No other site
/// may frame what it serves.
void mount_static_files(Router& router, std::string_view prefix, Path root);

}  // namespace orva
