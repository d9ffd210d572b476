// LZMA section data: decoding what the encoder wrote, and refusing bad
// declared sizes and streams before harm is done.
#include "emu/fv/image/lzma_decoder.h"

#include <gtest/gtest.h>

#include "hosttools/fvbuild/lzma_encoder.h"

namespace emu {
namespace {

std::vector<uint8_t> Sample(size_t n) {
  std::vector<uint8_t> v(n);
  // A fixed seed and wrapping 32-bit arithmetic give the same bytes on every run, so a failure can
  // be repeated.
  uint32_t x = 12345;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    // Index 70 is 6 within its block of 64, so it takes the letter 'a' + 0. Index 104 is 40 within
    // its block and takes the generator's top byte.
    v[i] = (uint8_t)((i % 64 < 32) ? 'a' + (i % 7) : (x >> 24));  // half text, half noise
  }
  return v;
}

TEST(LzmaDecoder, DecodesWhatTheEncoderWrites) {
  // The sizes cover empty input, a single byte, a short mixed run and one beyond 65536 bytes,
  // whose declared size needs a third byte.
  for (size_t n : {0u, 1u, 100u, 70000u}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> plain = Sample(n), packed, decoded;
    std::string error;
    ASSERT_TRUE(fvbuild::EncodeLzmaSectionData(plain.data(), plain.size(), &packed, &error)) << error;
    // Even empty input must yield the full header, since the decoder refuses less than 13 bytes.
    ASSERT_GE(packed.size(), 13u);
    ASSERT_EQ(DecodeLzmaSectionData(packed.data(), packed.size(), kMaxLzmaDecodedSize, &decoded, &error), EFI_SUCCESS)
        << error;
    EXPECT_EQ(decoded, plain);
  }
}

TEST(LzmaDecoder, RefusesBadInputAndLeavesTheOutputAlone) {
  std::vector<uint8_t> plain = Sample(5000), packed;
  std::string error;
  ASSERT_TRUE(fvbuild::EncodeLzmaSectionData(plain.data(), plain.size(), &packed, &error));
  struct Case {
    const char* Name;
    std::vector<uint8_t> Data;
    uint64_t Limit;
    EFI_STATUS Status;
  };
  // Cuts only the stream's tail. The header still declares 5000 bytes, so the decoder runs out of
  // input before it reaches them.
  std::vector<uint8_t> truncated(packed.begin(), packed.end() - 10);
  std::vector<uint8_t> longer = packed;
  // Byte 5 is the lowest byte of the size. 5000 is 0x1388, so 0x88 becomes 0x89 without a carry
  // and 5001 is declared.
  longer[5] = (uint8_t)(longer[5] + 1);  // declares one byte more than the stream holds
  // The limit case uses intact data with a limit of 4999, one below its declared 5000, so the
  // refusal is tested right at the bound.
  std::vector<Case> cases = {
      {"shorter than the header", std::vector<uint8_t>(packed.begin(), packed.begin() + 12), kMaxLzmaDecodedSize,
       EFI_VOLUME_CORRUPTED},
      {"declared size above the limit", packed, 4999, EFI_OUT_OF_RESOURCES},
      {"truncated stream", truncated, kMaxLzmaDecodedSize, EFI_VOLUME_CORRUPTED},
      {"declared size longer than the stream", longer, kMaxLzmaDecodedSize, EFI_VOLUME_CORRUPTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The two marker bytes show whether a failed call touched the output. Clearing error makes
    // sure the message found below comes from this call.
    std::vector<uint8_t> out = {9, 9};
    error.clear();
    EXPECT_EQ(DecodeLzmaSectionData(c.Data.data(), c.Data.size(), c.Limit, &out, &error), c.Status);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out, (std::vector<uint8_t>{9, 9}));
  }
}

}  // namespace
}  // namespace emu
