#include "cluster/master_link.h"

#include "cluster/headers.h"

namespace orva {

ClientRequest MasterLink::anonymous_request(std::string_view route) const {
    return {.url = fmt::format("{}/api/v1/cluster/{}", base_url, route),
            .stall_timeout = limits.stall,
            .follow_redirects = false,
            .use_proxy = false};
}

ClientRequest MasterLink::request(std::string_view route) const {
    ClientRequest made = anonymous_request(route);
    made.headers.add("Authorization", "Bearer " + node_token);
    if (owner_hash) made.headers.add(cluster_header::owner, *owner_hash);
    return made;
}

}  // namespace orva
