// Tests of the EDID block: checksum, header and the preferred timing.
#include "emu/console/edid.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

// Builds EDID blocks with BuildEdid and checks them in two ways: through EdidValid and
// EdidPreferredResolution, and by reading raw bytes at their fixed offsets. The damage test alters
// copies of a good block to show which of the validity rules refuses them.
TEST(EdidTest, BlocksAreValidAndCarryThePreferredResolution) {
  struct Case {
    uint32_t W, H;
  } cases[] = {{1920, 1080}, {1024, 768}, {800, 600}, {3840, 2160}, {1280, 1024}};
  for (const Case& c : cases) {
    EdidBlock e = BuildEdid(c.W, c.H);
    unsigned sum = 0;
    for (uint8_t b : e) sum += b;
    EXPECT_EQ(sum % 256, 0u) << c.W << "x" << c.H;
    EXPECT_TRUE(EdidValid(e.data()));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(EdidPreferredResolution(e.data(), &w, &h));
    EXPECT_EQ(w, c.W);
    EXPECT_EQ(h, c.H);
    EXPECT_EQ(e[18], 1);
    EXPECT_EQ(e[19], 4);
    EXPECT_EQ(e[126], 0);
    // The pixel clock of the preferred timing gives about 60 Hz.
    uint32_t clock = (e[54] | (e[55] << 8)) * 10000u;
    // A total is the active size plus blanking. The low eight blanking bits are in byte 57 (60 for
    // vertical) and the upper four in the low nibble of byte 58 (61).
    uint32_t hTotal = w + (e[57] | ((e[58] & 0xF) << 8));
    uint32_t vTotal = h + (e[60] | ((e[61] & 0xF) << 8));
    double hz = (double)clock / hTotal / vTotal;
    EXPECT_NEAR(hz, 60.0, 0.5) << c.W << "x" << c.H;
  }
}

TEST(EdidTest, DefaultIdentifiesTheManufacturerAndName) {
  EdidBlock e = BuildEdid(1920, 1080);
  // The id is stored high byte first and packs three five-bit letters counted from 1 = A, so 'V'
  // is 22 and '@' + 22 gives it back.
  uint16_t mfg = (uint16_t)(e[8] << 8 | e[9]);
  EXPECT_EQ('@' + ((mfg >> 10) & 31), 'V');
  EXPECT_EQ('@' + ((mfg >> 5) & 31), 'L');
  EXPECT_EQ('@' + (mfg & 31), 'K');
  EXPECT_EQ(e[93], 0xFC);
  EXPECT_EQ(std::string((const char*)&e[95], 10), "Velk Panel");
}

TEST(EdidTest, ValidationCatchesDamage) {
  EdidBlock e = BuildEdid(1920, 1080);
  EdidBlock bad = e;
  // One flipped bit moves the sum by 1, so the checksum fails while the header stays right.
  bad[60] ^= 0x01;
  EXPECT_FALSE(EdidValid(bad.data()));
  bad = e;
  bad[0] = 0x01;
  bad[127] = (uint8_t)(bad[127] - 1);  // checksum right again, header wrong
  EXPECT_FALSE(EdidValid(bad.data()));
  EXPECT_FALSE(EdidValid(nullptr));
  uint32_t w, h;
  // Here bad still has the damaged header, so no resolution may be read from it.
  EXPECT_FALSE(EdidPreferredResolution(bad.data(), &w, &h));
}

}  // namespace
}  // namespace emu
