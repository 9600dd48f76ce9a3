#include "identity/waiting_requests.h"

#include "net/socket_address.h"

namespace orva {

IdentityResult<> check_length(std::string_view field, std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return {};
    return fail(IdentityError::bad_request(fmt::format("{} admite como máximo {} bytes", field, max_bytes)));
}

bool is_same_address(std::string_view one, std::string_view other) {
    return one == other ||
           (SocketAddress{std::string(one)}.is_loopback() && SocketAddress{std::string(other)}.is_loopback());
}

IdentityResult<> check_room(const WaitingRoom& room, std::size_t waiting, std::size_t from_address,
                            std::string_view address) {
    const bool address_full = from_address >= room.per_address &&
                              !(room.spares_loopback && SocketAddress{std::string(address)}.is_loopback());
    if (waiting < room.total && !address_full) return {};
    return fail(IdentityError{IdentityError::Kind::Full, room.code, std::string(room.message)});
}

}  // namespace orva
