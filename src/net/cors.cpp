#include "net/cors.h"

namespace orva {

Task<Response> allow_any_origin(Request& request, Next next) {
    Response response;
    if (request.method == Method::Options) {
        response.headers = {{"access-control-allow-methods", "*"}, {"access-control-allow-headers", "*"}};
    } else {
        response = co_await next();
    }
    response.headers.set("access-control-allow-origin", "*");
    response.headers.add("vary", "origin, access-control-request-method, access-control-request-headers");
    co_return response;
}

}  // namespace orva
