// Password verifiers for the users table: Argon2id through libsodium, salt and cost parameters
// kept inside the one printable verifier string. A password is never stored or logged; the host
// only keeps the verifier.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// A new verifier for the password (a fresh random salt each time, interactive cost limits);
// nullopt when libsodium cannot start or the hash cannot be computed (out of memory).
std::optional<std::string> make_verifier(std::string_view password);

// Whether the password matches the verifier. A verifier that is not a well-formed Argon2
// string (empty, truncated, a clear-text password, anything else) never verifies.
bool verify_password(std::string_view password, std::string_view verifier);

}  // namespace host
