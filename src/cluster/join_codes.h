#pragma once

// The pairing codes that a kiosk asked for, each with the body that issued it. Belongs to the event loop.

#include <map>
#include <optional>
#include <string>

#include "async/task.h"
#include "support/text.h"

namespace orva {

/// Only the body that issued a code can tell whether it was approved, so a code is polled there whatever
/// the beacons elect meanwhile.
class JoinCodes {
public:
    /// Longer than the owner's body keeps a code.
    static constexpr Duration lifetime = 10min;

    void remember(std::string_view code, std::string issuer, Clock::time_point now = Clock::now()) {
        std::erase_if(codes_, [now](const auto& entry) { return now - entry.second.asked >= lifetime; });
        codes_.insert_or_assign(key(code), Issued{std::move(issuer), now});
    }

    /// The base URL of the body that issued `code`, which is compared as the owner's body compares it.
    std::optional<std::string> issuer(std::string_view code, Clock::time_point now = Clock::now()) const {
        const auto found = codes_.find(key(code));
        if (found == codes_.end() || now - found->second.asked >= lifetime) return std::nullopt;
        return found->second.issuer;
    }

    static std::string key(std::string_view code) { return to_upper(trim(code)); }

private:
    struct Issued {
        std::string issuer;
        Clock::time_point asked;
    };

    std::map<std::string, Issued, std::less<>> codes_;
};

}  // namespace orva
