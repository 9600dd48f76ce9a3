#pragma once

// How a device without credentials gets a token: it files a request and shows its code, the owner or a user
// approves that code, and the device collects the token with it, once. Belongs to the event loop. Requests
// live in memory alone.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "identity/credentials.h"
#include "identity/error.h"
#include "support/time.h"

namespace orva {

/// What an approval hands to the device.
struct PairingGrant {
    std::string device_token;
    std::string owner_hash;
    std::string device_id;
};

struct PairingRequest {
    /// Rounded up, and 0 once the request has expired. `now` is in Unix milliseconds.
    std::uint64_t seconds_left(std::uint64_t now) const;
    bool is_live(std::uint64_t now) const { return seconds_left(now) > 0; }

    std::string code = {};
    std::string device_name;
    std::string device_type;
    std::string address = {};                ///< From where it was asked for.
    Profile user_fp = {};                    ///< Whose sign-in waits; only of a login request.
    std::uint64_t created_at = 0;            ///< Unix milliseconds.
    std::optional<PairingGrant> grant = {};  ///< Parked here from the approval until it is collected.
};

struct Approval {
    PairingGrant grant;
    DeviceInfo device;
};

/// Six letters and digits that are hard to mistake for each other.
std::string generate_pairing_code();

/// Codes are taken in either case, and with white space around them.
class Pairing {
public:
    explicit Pairing(Credentials& credentials) : credentials_(credentials) {}

    /// Yields the new request's code, which nobody else is ever given. It replaces a request of the same name
    /// from the same address that still waits. Anybody may ask, so the texts are bounded, and so are the
    /// requests that wait: in all, and per address but loopback.
    IdentityResult<std::string> request_device(std::string name, std::string type, std::string address);

    /// Yields the code of a new sign-in of the user, which nobody else is ever given. It replaces the user's
    /// sign-in from the same address that still waits.
    std::string request_login(const std::string& user_fp, std::string_view nickname, std::string address);

    /// The live requests that wait for a decision. A user does not see the sign-ins of others.
    std::vector<PairingRequest> pending(const Profile& viewer) const;

    /// Records a new device, bound to the user who signs in, else to the approver. When it cannot be stored,
    /// the request waits as it did.
    Task<IdentityResult<Approval>> approve(std::string code, std::optional<std::string> name,
                                           Profile approver);

    /// Yields the code as it was issued.
    IdentityResult<std::string> reject(std::string_view code, const Profile& caller);

    /// Nothing while the request waits. Taking the grant ends the request. A request is only for the address
    /// that filed it: to a caller elsewhere, who may merely have read its code from the pending list, it does
    /// not exist, and it stays as it is.
    IdentityResult<std::optional<PairingGrant>> collect(std::string_view code, std::string_view address);

    /// Takes the grant of an approved sign-in of that user from that address, however old.
    std::optional<PairingGrant> collect_login(const std::string& user_fp, std::string_view address);

    void drop_logins_of(const std::string& user_fp);
    void drop_all() { requests_.clear(); }

    /// Unix milliseconds.
    std::function<std::uint64_t()> clock = [] { return unix_milliseconds(); };

private:
    using Requests = std::map<std::string, PairingRequest>;

    void sweep_expired(std::uint64_t now);
    IdentityResult<> check_room(const std::string& address) const;
    std::string insert(PairingRequest request);
    IdentityResult<Requests::iterator> find_live(std::string_view code, std::string_view missing_text,
                                                 std::optional<std::string_view> address = {});
    Task<SecretKey> minting_key() const;

    Credentials& credentials_;
    Requests requests_;
};

}  // namespace orva
