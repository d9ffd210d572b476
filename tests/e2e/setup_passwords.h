// Setup passwords as the end-to-end tests seed them: the stored one-way
// field of a password, computed here on its own, and the seed line of the
// engine's variable that holds the user's and the administrator's fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// The text as UTF-16LE in upper case (the form a password is hashed in).
std::vector<uint8_t> Utf16Upper(const std::string& text);
// The one-way field of a setup password: the marker 0xFDD0, 1 x 1024
// iterations, a salt of 16 `saltByte`s, PBKDF2-HMAC-SHA256 (20 bytes).
std::vector<uint8_t> HashedField(const std::string& password, uint8_t saltByte);
// The seed line of the engine's variable with these fields (an empty one:
// no password of that kind).
std::string EngineStateSeed(const std::vector<uint8_t>& user, const std::vector<uint8_t>& admin);

}  // namespace e2e
