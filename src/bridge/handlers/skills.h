#pragma once

// The routes of the skills, below "/api/v1/skills".

#include "bridge/api_error.h"
#include "net/extractors.h"

namespace orva {

Task<Json> list_skills();
Task<ApiResult<>> get_skill(PathParam name);
Task<ApiResult<>> install_skill(JsonBody<Json> body);
Task<ApiResult<>> delete_skill(PathParam name);

}  // namespace orva
