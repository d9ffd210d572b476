// Seeded setup passwords: see setup_passwords.h.
#include "tests/e2e/setup_passwords.h"

#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

namespace e2e {

namespace {

constexpr const char* kEngineStateGuid = "C811FA38-42C8-4579-A9BB-60E94EDDFB34";

}  // namespace

// Only a to z are folded and each byte is widened with a zero high byte, so the result is right
// for ASCII text only: "Road2Pw" gives 14 bytes, starting 52 00 4F 00.
std::vector<uint8_t> Utf16Upper(const std::string& text) {
  std::vector<uint8_t> out;
  for (char c : text) {
    out.push_back((uint8_t)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    out.push_back(0);
  }
  return out;
}

// The parts add up to the 40 bytes one password takes in the variable: 4 of header, 16 of salt, 20
// of digest.
std::vector<uint8_t> HashedField(const std::string& password, uint8_t saltByte) {
  std::vector<uint8_t> field = {0xD0, 0xFD, 1, 0};
  std::vector<uint8_t> salt(16, saltByte);
  field.insert(field.end(), salt.begin(), salt.end());
  std::vector<uint8_t> text = Utf16Upper(password);
  std::vector<uint8_t> digest(20);
  mbedtls_md_context_t md;
  mbedtls_md_init(&md);
  // The last argument, 1, allocates the HMAC buffers that PBKDF2 needs.
  EXPECT_EQ(mbedtls_md_setup(&md, mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), 1), 0);
  EXPECT_EQ(mbedtls_pkcs5_pbkdf2_hmac(&md, text.data(), text.size(), salt.data(), salt.size(), 1024, 20,
                                      digest.data()),
            0);
  mbedtls_md_free(&md);
  field.insert(field.end(), digest.begin(), digest.end());
  return field;
}

std::string EngineStateSeed(const std::vector<uint8_t>& user, const std::vector<uint8_t>& admin) {
  // Lengths are not checked: a field that is not empty must be 40 bytes, or the administrator's no
  // longer starts at offset 40.
  std::vector<uint8_t> value = user.empty() ? std::vector<uint8_t>(40, 0) : user;
  value.insert(value.end(), admin.begin(), admin.end());
  if (admin.empty()) value.insert(value.end(), 40, 0);
  // One closing byte makes 40 + 40 + 1 = 81.
  value.push_back(0);
  return std::string("VIRERIDivev ") + kEngineStateGuid + " NV|BS hex:" + HexText(value) + "\n";
}

}  // namespace e2e
