#pragma once

// Anybody may file a pairing request or a key import, so what waits for the owner is bounded: the texts
// that come with a request, and the requests in all and from each address.

#include <cstddef>
#include <string_view>

#include "identity/error.h"

namespace orva {

/// A name that a request brings along, such as a device's or a nickname.
inline constexpr std::size_t max_name_bytes = 256;

/// Refuses `text` when it is longer than `max_bytes`, naming `field`.
IdentityResult<> check_length(std::string_view field, std::string_view text, std::size_t max_bytes);

/// Whether two callers' addresses are one: all of this machine's are.
bool is_same_address(std::string_view one, std::string_view other);

/// How many requests of one kind may wait, and its refusal when no more may.
struct WaitingRoom {
    std::size_t total = 0;
    std::size_t per_address = 0;
    std::string_view code;  ///< A literal.
    std::string_view message;
    /// All of this machine's programs share loopback as one address: whether that one has no limit.
    bool spares_loopback = false;
};

/// Refuses one more request from `address` while `waiting` wait in all and `from_address` of them from it.
IdentityResult<> check_room(const WaitingRoom& room, std::size_t waiting, std::size_t from_address,
                            std::string_view address);

}  // namespace orva
