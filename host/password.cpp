/*
 * Makes printable Argon2id verifiers from passwords and checks passwords against them through
 * libsodium, with sodium_ready starting the library before either is done.
 */
#include "host/password.h"

#include <sodium.h>

#include <cstring>

namespace host {

namespace {

// sodium_init returns 1 when the library is already running, so just a negative result is a
// failure. The outcome is kept, and a failed start is not tried again.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::optional<std::string> make_verifier(std::string_view password) {
    if (!sodium_ready()) return std::nullopt;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    std::string verifier(out);
    sodium_memzero(out, sizeof out);
    return verifier;
}

bool verify_password(std::string_view password, std::string_view verifier) {
    if (!sodium_ready()) return false;
    // libsodium reads a NUL-terminated string of less than crypto_pwhash_STRBYTES bytes.
    if (verifier.empty() || verifier.size() >= crypto_pwhash_STRBYTES) return false;
    if (verifier.find('\0') != std::string_view::npos) return false;
    // Both prefixes are nine bytes long; the closing dollar sign keeps "$argon2i$" distinct from
    // "$argon2id".
    if (verifier.substr(0, 9) != "$argon2id" && verifier.substr(0, 9) != "$argon2i$") return false;
    // A string_view need not end in NUL. The zero fill supplies it, and the size test above leaves
    // room for it.
    char buf[crypto_pwhash_STRBYTES] = {};
    std::memcpy(buf, verifier.data(), verifier.size());
    return crypto_pwhash_str_verify(buf, password.data(), password.size()) == 0;
}

}  // namespace host
