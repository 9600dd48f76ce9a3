#pragma once

#include <string>

namespace orva {

/// The OpenAPI 3.1 description of the API, as JSON text. It depends on no setting and no state.
std::string build_openapi_document();

}  // namespace orva
