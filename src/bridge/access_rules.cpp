/*
 * Decides from the method, the raw path and the token class who may make a request, by matching
 * against constant tables of patterns. One matching pattern is enough, so the order inside a table
 * is free, while the order of the checks in `admits` matters. Nothing here keeps state.
 */
#include "bridge/access_rules.h"

#include <algorithm>
#include <optional>
#include <span>

namespace orva {
namespace {

using enum Method;

/// A final "*" stands for any further text, whether or not a "/" begins it.
struct Pattern {
    bool matches(Method asked_method, std::string_view asked_path) const {
        // A pattern that names no method fits all of them.
        if (method && method != asked_method) return false;
        if (!path.ends_with('*')) return asked_path == path;
        return asked_path.starts_with(path.substr(0, path.size() - 1));
    }

    std::string_view path;
    std::optional<Method> method = {};
};

constexpr Pattern public_requests[] = {
    {"/api/v1/health"},
    {"/global/health"},
    {"/api/v1/cluster/status"},
    {"/api/v1/auth/status"},
    {"/api/v1/auth/pair/request"},
    {"/api/v1/auth/pair/status*"},
    {"/api/v1/auth/login-mode", Get},
    {"/api/v1/auth/body-name", Get},
    {"/api/v1/auth/users/activate", Post},
    {"/api/v1/auth/users/owner-login", Post},
    {"/api/v1/auth/users/import", Post},
    {"/api/v1/auth/users/import/status*", Get},
    {"*", Options},
};

constexpr Pattern open_to_every_page[] = {
    {"/api/v1/health"},
    {"/global/health"},
    {"*", Options},
};

// They would file something in the owner's name, or hand out what was filed.
constexpr Pattern owners_alone_from_other_sites[] = {
    {"/api/v1/auth/pair/request"},         {"/api/v1/auth/pair/status*"},
    {"/api/v1/auth/users/activate", Post}, {"/api/v1/auth/users/owner-login", Post},
    {"/api/v1/auth/users/import", Post},
};

// Some of these paths are public for one method: GET of "/api/v1/auth/login-mode" is, so this
// entry governs its other methods. For providers only PUT and DELETE are reserved, and a GET falls
// through to the later rules.
constexpr Pattern owner_only[] = {
    {"/api/v1/terminal/*"},
    {"/api/v1/ptys*"},
    {"/api/v1/files*"},
    {"/api/v1/find*"},
    {"/api/v1/vcs*"},
    {"/api/v1/browser*"},
    {"/api/v1/config*"},
    {"/api/v1/providers/*", Put},
    {"/api/v1/providers/*", Delete},
    {"/api/v1/path*"},
    {"/api/v1/projects*"},
    {"/api/v1/workspaces*"},
    {"/api/v1/agents*"},
    {"/api/v1/commands*"},
    {"/api/v1/mcp*"},
    {"/api/v1/permissions*"},
    {"/api/v1/questions*"},
    {"/api/v1/proactivity*"},
    {"/api/v1/pipelines*"},
    {"/api/v1/appstore/repo-manifest*"},
    {"/api/v1/appstore/entry*"},
    {"/api/v1/appstore/verify*"},
    {"/api/v1/auth/users*"},
    {"/api/v1/auth/setup"},
    {"/api/v1/auth/disable"},
    {"/api/v1/auth/logout"},
    {"/api/v1/auth/key/export"},
    {"/api/v1/auth/login-mode"},
    {"/api/v1/auth/body-name"},
    {"/api/v1/auth/owner"},
};

constexpr Pattern pairing[] = {
    {"/api/v1/auth/pair/pending"}, {"/api/v1/auth/pair/approve"}, {"/api/v1/auth/pair/reject"},
    {"/api/v1/auth/devices"},      {"/api/v1/auth/devices/*"},
};

constexpr Pattern cluster[] = {
    {"/api/v1/cluster/sync*"},
    {"/api/v1/cluster/sessions*"},
    {"/api/v1/cluster/events"},
    {"/api/v1/cluster/peers"},
};

// The handlers of these keep each caller to its own records.
constexpr Pattern changeable_by_guests[] = {{"/api/v1/sessions*"}, {"/api/v1/memory*"}};

constexpr Pattern hidden_from_guests[] = {{"/api/v1/proposals*"}};

bool any_matches(std::span<const Pattern> patterns, Method method, std::string_view path) {
    return std::ranges::any_of(patterns, [&](const Pattern& each) { return each.matches(method, path); });
}

}  // namespace

bool is_public(Method method, std::string_view path) {
    return any_matches(public_requests, method, path);
}

bool is_open_to_every_page(Method method, std::string_view path) {
    return any_matches(open_to_every_page, method, path);
}

bool needs_owner_token_from_other_sites(Method method, std::string_view path) {
    // The pairing patterns name no method and would also catch OPTIONS, the preflight that a
    // browser sends without a token.
    return method != Options && any_matches(owners_alone_from_other_sites, method, path);
}

bool admits(TokenClass token, Method method, std::string_view path) {
    using enum TokenClass;
    const auto is_in = [&](std::span<const Pattern> group) { return any_matches(group, method, path); };

    // Must come first, since the next check turns away every other class from `owner_only`.
    if (token == Api) return true;
    if (token == Revoked || is_in(owner_only)) return false;
    // A paired device bound to no user is refused here, as are nodes and unknown tokens.
    if (is_in(pairing)) return token == User || token == BoundDevice;
    if (is_in(cluster)) return token == Device || token == BoundDevice || token == Node;
    // A recognised token may do whatever no table above has claimed, so a new sensitive path needs
    // an entry. Only `Unknown` goes on: its POST to "/api/v1/sessions" passes here, its GET of
    // "/api/v1/proposals/3" is refused below, and so is its POST to a path in no table.
    if (token != Unknown || is_in(changeable_by_guests)) return true;
    return (method == Get || method == Head) && !is_in(hidden_from_guests);
}

}  // namespace orva
