#pragma once

#include "net/router.h"

namespace orva {

/// Serves the OpenAPI document and its interactive page below "/api-doc", to anyone.
void mount_documentation(Router& router);

}  // namespace orva
