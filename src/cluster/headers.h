#pragma once

// The HTTP headers in which bodies speak to each other's cluster routes, for both sides of each exchange.

namespace orva::cluster_header {

/// The owner hash of the body that asks; a body of another owner refuses it.
inline constexpr const char* owner = "x-orva-owner";
/// The fingerprint of the user whose sessions a push or a pull is about.
inline constexpr const char* user = "x-orva-user-fp";
/// A random text that a master is to answer with `proof`.
inline constexpr const char* challenge = "x-orva-challenge";
inline constexpr const char* proof = "x-orva-proof";
/// Of a snapshot: the SHA-256 and the size of the database before compression.
inline constexpr const char* sha256 = "x-sha256";
inline constexpr const char* original_size = "x-original-size";

}  // namespace orva::cluster_header
