// Tests of configuration strings: headers, block conversions (VALUE byte
// order), alternative configurations and malformed input.
#include "emu/hii/config_string.h"

#include <gtest/gtest.h>

#include <cstring>

namespace emu::hii {
namespace {

// Checks the string format in both directions: headers, device path lengths, block reads and
// writes, and selection among alternatives. Most cases are tables whose rows give the input, the
// status and the exact outputs, with sentinel values in the outputs to show when a failure leaves
// them alone. Progress is compared with literal indices, since callers use it to locate the fault.
// A final test damages valid strings at random and checks only that the parsers stay in bounds.
const EFI_GUID kGuid = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
// A vendor hardware node (20 bytes) and END.
std::vector<uint8_t> TestPath(uint8_t tag = 0xAB) {
  std::vector<uint8_t> p = {0x01, 0x04, 20, 0};
  for (int i = 0; i < 16; ++i) p.push_back((uint8_t)(tag + i));
  p.insert(p.end(), {0x7F, 0xFF, 4, 0});
  return p;
}

TEST(ConfigString, HeaderFormat) {
  // The first three GUID fields are integers, so in little-endian memory 0x01020304 prints as
  // 04030201, while the last eight bytes keep their written order.
  std::u16string h = BuildConfigHeader(kGuid, u"Ab", {0x7F, 0xFF, 0x04, 0x00});
  // GUID bytes in memory order, lower-case; NAME four digits a character.
  EXPECT_EQ(h, u"GUID=0403020106050807090a0b0c0d0e0f10&NAME=00410062&PATH=7fff0400");
  ConfigHeader p;
  // The added "&OFFSET=0" must not disturb the header; End has to stop at h.size(), where the
  // elements begin.
  ASSERT_TRUE(ParseConfigHeader(h + u"&OFFSET=0", 0, &p));
  EXPECT_EQ(p.Guid, kGuid);
  EXPECT_EQ(p.Name, u"Ab");
  EXPECT_EQ(p.Path, (std::vector<uint8_t>{0x7F, 0xFF, 0x04, 0x00}));
  EXPECT_EQ(p.End, h.size());
  // Upper-case hex reads the same.
  ConfigHeader q;
  ASSERT_TRUE(ParseConfigHeader(u"GUID=0403020106050807090A0B0C0D0E0F10&NAME=00410062&PATH=7FFF0400", 0, &q));
  EXPECT_EQ(q.Guid, kGuid);
}

TEST(ConfigString, MalformedHeadersAreRefused) {
  // Apart from the empty string, each entry breaks one rule of an otherwise valid header, so a
  // failure points at a single check.
  const char16_t* bad[] = {
      u"",
      u"GUID=0403020106050807090a0b0c0d0e0f1&NAME=0041&PATH=7fff0400",    // 31 digits
      u"GUID=0403020106050807090a0b0c0d0e0f100&NAME=0041&PATH=7fff0400",  // 33 digits
      u"GUID=0403020106050807090a0b0c0d0e0fzz&NAME=0041&PATH=7fff0400",   // not hex
      u"GUID=0403020106050807090a0b0c0d0e0f10&NAME=004&PATH=7fff0400",    // 3 name digits
      u"GUID=0403020106050807090a0b0c0d0e0f10&PATH=7fff0400",             // no NAME
      u"GUID=0403020106050807090a0b0c0d0e0f10&NAME=0041&PATH=7fff040",    // odd path digits
      u"GUID=0403020106050807090a0b0c0d0e0f10&NAME=0041&PATH=",           // empty path
      u"GUID=0403020106050807090a0b0c0d0e0f10&NAME=0041",                 // cut
  };
  for (const char16_t* s : bad) {
    ConfigHeader h;
    // The string's length is printed to identify the failing entry.
    EXPECT_FALSE(ParseConfigHeader(s, 0, &h)) << std::string(s, s + std::char_traits<char16_t>::length(s)).size();
  }
}

TEST(ConfigString, DevicePathSize) {
  std::vector<uint8_t> p = TestPath();
  EXPECT_EQ(DevicePathSize(p.data(), p.size()), 24u);
  // After the 20-byte node only 3 bytes remain, fewer than a node header, so the walk ends without
  // an END.
  EXPECT_EQ(DevicePathSize(p.data(), p.size() - 1), 0u) << "END cut off";
  std::vector<uint8_t> zero = {0x01, 0x04, 0, 0, 0x7F, 0xFF, 4, 0};
  // A zero length would leave the walk standing on the same node for ever.
  EXPECT_EQ(DevicePathSize(zero.data(), zero.size()), 0u) << "node length 0";
  std::vector<uint8_t> past = {0x01, 0x04, 200, 0, 0x7F, 0xFF, 4, 0};
  // The node claims 200 bytes in an 8-byte buffer, so the END inside it must not be reached.
  EXPECT_EQ(DevicePathSize(past.data(), past.size()), 0u);
}

TEST(ConfigString, BlockToConfigWritesValuesLastByteFirst) {
  const uint8_t block[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  // On success Progress is the length of the request, for example 22 + 1 + 16 = 39 for the
  // two-pair row. That row also shows that numbers are echoed as written, "0002" keeping its
  // zeros.
  struct Row {
    std::u16string Request;
    EFI_STATUS Status;
    std::u16string Config;
    size_t Progress;
  } rows[] = {
      {u"OFFSET=0&WIDTH=1", EFI_SUCCESS, u"OFFSET=0&WIDTH=1&VALUE=11", 16},
      {u"OFFSET=0&WIDTH=4", EFI_SUCCESS, u"OFFSET=0&WIDTH=4&VALUE=44332211", 16},
      {u"OFFSET=0002&WIDTH=0002&OFFSET=7&WIDTH=1", EFI_SUCCESS,
       u"OFFSET=0002&WIDTH=0002&VALUE=4433&OFFSET=7&WIDTH=1&VALUE=88", 39},
      {u"OFFSET=0&WIDTH=8", EFI_SUCCESS, u"OFFSET=0&WIDTH=8&VALUE=8877665544332211", 16},
      {u"OFFSET=7&WIDTH=2", EFI_DEVICE_ERROR, u"", 0},                     // past the block
      {u"OFFSET=0&WIDTH=1&OFFSET=x&WIDTH=1", EFI_INVALID_PARAMETER, u"", 16},  // at the '&'
      {u"OFFSET=0&WIDTH=0", EFI_INVALID_PARAMETER, u"", 0},
      {u"OFFSET=0", EFI_INVALID_PARAMETER, u"", 0},
      {u"OFFSET=0&WIDTH=1&", EFI_INVALID_PARAMETER, u"", 16},
      {u"WIDTH=1&OFFSET=0", EFI_INVALID_PARAMETER, u"", 0},
      {u"OFFSET=ffffffffffffffff&WIDTH=2", EFI_INVALID_PARAMETER, u"", 0},  // wraps
  };
  for (const Row& r : rows) {
    // Starting values that no row expects reveal an output written on failure, or a progress that
    // was never set.
    std::u16string config = u"unchanged";
    size_t progress = 999;
    EXPECT_EQ(BlockToConfig(r.Request, block, sizeof block, &config, &progress), r.Status)
        << std::string(r.Request.begin(), r.Request.end());
    EXPECT_EQ(progress, r.Progress) << std::string(r.Request.begin(), r.Request.end());
    if (r.Status == EFI_SUCCESS) {
      EXPECT_EQ(config, r.Config);
    } else {
      EXPECT_EQ(config, u"unchanged");
    }
  }
}

TEST(ConfigString, BlockToConfigKeepsTheHeader) {
  const uint8_t block[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  std::u16string hdr = BuildConfigHeader(kGuid, u"Store", TestPath());
  std::u16string config;
  size_t progress = 0;
  ASSERT_EQ(BlockToConfig(hdr + u"&OFFSET=1&WIDTH=2", block, 4, &config, &progress), EFI_SUCCESS);
  // Bytes 1 and 2 are BB and CC, printed last byte first.
  EXPECT_EQ(config, hdr + u"&OFFSET=1&WIDTH=2&VALUE=ccbb");
  // A header without any pairs is a valid request and comes back unchanged.
  ASSERT_EQ(BlockToConfig(hdr, block, 4, &config, &progress), EFI_SUCCESS);
  EXPECT_EQ(config, hdr);
  // A broken header: Progress at the start.
  EXPECT_EQ(BlockToConfig(u"GUID=12&OFFSET=0&WIDTH=1", block, 4, &config, &progress), EFI_INVALID_PARAMETER);
  EXPECT_EQ(progress, 0u);
  std::u16string bogus = hdr + u"&OFFSET=1&WIDTH=2&BOGUS=1";
  EXPECT_EQ(BlockToConfig(bogus, block, 4, &config, &progress), EFI_INVALID_PARAMETER);
  // The good pair "&OFFSET=1&WIDTH=2" takes 17 characters, so this is the index just after it.
  EXPECT_EQ(progress, hdr.size() + 17) << "the '&' before the failing name/value pair";
  EXPECT_EQ(bogus.substr(progress, 6), u"&BOGUS");
}

TEST(ConfigString, ConfigToBlockTable) {
  // Size after success is the last index written, not a count: OFFSET=2 with WIDTH=2 ends at 3.
  // After a syntax error it keeps the 8 passed in, and a block that is too small turns it into the
  // 10 bytes needed.
  struct Row {
    std::u16string Resp;
    EFI_STATUS Status;
    std::vector<uint8_t> Block;  // after, from 8 bytes of 0xEE
    size_t Size;                 // *blockSize after
  } rows[] = {
      {u"OFFSET=0&WIDTH=4&VALUE=44332211", EFI_SUCCESS, {0x11, 0x22, 0x33, 0x44, 0xEE, 0xEE, 0xEE, 0xEE}, 3},
      {u"OFFSET=2&WIDTH=2&VALUE=ABCD", EFI_SUCCESS, {0xEE, 0xEE, 0xCD, 0xAB, 0xEE, 0xEE, 0xEE, 0xEE}, 3},
      {u"OFFSET=0&WIDTH=4&VALUE=1", EFI_SUCCESS, {0x01, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0xEE, 0xEE}, 3},  // short
      {u"OFFSET=0&WIDTH=2&VALUE=123", EFI_SUCCESS, {0x23, 0x01, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1},
      {u"OFFSET=7&WIDTH=1&VALUE=5a&OFFSET=0&WIDTH=1&VALUE=a5", EFI_SUCCESS,
       {0xA5, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x5A}, 7},
      {u"OFFSET=6&WIDTH=4&VALUE=00000000", EFI_BUFFER_TOO_SMALL, std::vector<uint8_t>(8, 0xEE), 10},
      {u"OFFSET=0&WIDTH=1&VALUE=123", EFI_INVALID_PARAMETER, std::vector<uint8_t>(8, 0xEE), 8},  // too long
      {u"OFFSET=0&WIDTH=1&VALUE=", EFI_INVALID_PARAMETER, std::vector<uint8_t>(8, 0xEE), 8},
      {u"OFFSET=0&WIDTH=1&VALUE=zz", EFI_INVALID_PARAMETER, std::vector<uint8_t>(8, 0xEE), 8},
      {u"OFFSET=0&WIDTH=1", EFI_INVALID_PARAMETER, std::vector<uint8_t>(8, 0xEE), 8},
      {u"OFFSET=0&WIDTH=1&VALUE=11&OFFSET=1&WIDTH=1&VALUE=1g", EFI_INVALID_PARAMETER, std::vector<uint8_t>(8, 0xEE),
       8},
  };
  for (const Row& r : rows) {
    // The 0xEE fill tells bytes that were never written from bytes cleared by a short VALUE. In
    // the last row it also shows that a valid first element is not stored when the second is
    // malformed.
    std::vector<uint8_t> block(8, 0xEE);
    size_t size = block.size(), progress = 999;
    EXPECT_EQ(ConfigToBlock(r.Resp, block.data(), &size, &progress), r.Status)
        << std::string(r.Resp.begin(), r.Resp.end());
    EXPECT_EQ(block, r.Block) << std::string(r.Resp.begin(), r.Resp.end());
    EXPECT_EQ(size, r.Size) << std::string(r.Resp.begin(), r.Resp.end());
    if (r.Status == EFI_SUCCESS) {
      EXPECT_EQ(progress, r.Resp.size());
    }
  }
  // Progress of a failure in the second element: its '&'.
  std::vector<uint8_t> block(8);
  size_t size = 8, progress = 0;
  std::u16string resp = u"OFFSET=0&WIDTH=1&VALUE=11&OFFSET=1&WIDTH=1&VALUE=1g";
  ASSERT_EQ(ConfigToBlock(resp, block.data(), &size, &progress), EFI_INVALID_PARAMETER);
  // "OFFSET=0&WIDTH=1&VALUE=11" is 16 + 9 = 25 characters long, so the second element's '&' is at
  // index 25.
  EXPECT_EQ(progress, 25u);
  EXPECT_EQ(resp[progress], u'&');
}

TEST(ConfigString, BlockRoundTrip) {
  uint8_t block[32];
  // Since 37 is odd, the 32 bytes are all different, and a byte stored at the wrong offset shows
  // up in the comparison.
  for (int i = 0; i < 32; ++i) block[i] = (uint8_t)(i * 37 + 5);
  std::u16string hdr = BuildConfigHeader(kGuid, u"S", TestPath());
  std::u16string config;
  size_t progress;
  // Numbers are hex: WIDTH=20 is the whole 32-byte block, and 1b + 5 ends exactly at 0x20. The two
  // later pairs overlap the first and must write the same bytes again.
  ASSERT_EQ(BlockToConfig(hdr + u"&OFFSET=0&WIDTH=20&OFFSET=3&WIDTH=1&OFFSET=1b&WIDTH=5", block, 32, &config,
                          &progress),
            EFI_SUCCESS);
  uint8_t back[32] = {};
  size_t size = 32;
  ASSERT_EQ(ConfigToBlock(config, back, &size, &progress), EFI_SUCCESS);
  // The highest index written is 32 - 1 = 0x1F.
  EXPECT_EQ(size, 0x1Fu);
  EXPECT_EQ(std::memcmp(block, back, 32), 0);
}

TEST(ConfigString, SplitAndAltConfig) {
  std::u16string h1 = BuildConfigHeader(kGuid, u"A", TestPath(1));
  std::u16string h2 = BuildConfigHeader(kGuid, u"B", TestPath(2));
  // One plain configuration and two alternatives share the header h1, so only ALTCFG tells them
  // apart; h2 differs in both name and path.
  std::u16string resp = h1 + u"&OFFSET=0&WIDTH=1&VALUE=01" + u"&" + h1 + u"&ALTCFG=0000&OFFSET=0&WIDTH=1&VALUE=02" +
                        u"&" + h1 + u"&ALTCFG=0001&OFFSET=0&WIDTH=1&VALUE=03" + u"&" + h2 +
                        u"&OFFSET=0&WIDTH=1&VALUE=04";
  auto parts = SplitConfigs(resp);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].first, 0u);
  EXPECT_EQ(resp.substr(parts[3].first, 5), u"GUID=");
  std::u16string out;
  std::u16string nameA = u"A", nameB = u"B";
  std::vector<uint8_t> path1 = TestPath(1);
  uint16_t alt0 = 0, alt1 = 1, alt9 = 9;
  // A null altId asks for the configuration without ALTCFG, not for any of the three.
  ASSERT_EQ(GetAltConfig(resp, &kGuid, &nameA, &path1, nullptr, &out), EFI_SUCCESS);
  EXPECT_EQ(out, h1 + u"&OFFSET=0&WIDTH=1&VALUE=01");
  ASSERT_EQ(GetAltConfig(resp, &kGuid, &nameA, &path1, &alt1, &out), EFI_SUCCESS);
  // The header and the elements are joined with "&ALTCFG=0001" cut out.
  EXPECT_EQ(out, h1 + u"&OFFSET=0&WIDTH=1&VALUE=03");
  ASSERT_EQ(GetAltConfig(resp, &kGuid, &nameA, nullptr, &alt0, &out), EFI_SUCCESS);
  EXPECT_EQ(out, h1 + u"&OFFSET=0&WIDTH=1&VALUE=02");
  ASSERT_EQ(GetAltConfig(resp, nullptr, &nameB, nullptr, nullptr, &out), EFI_SUCCESS);
  EXPECT_EQ(out, h2 + u"&OFFSET=0&WIDTH=1&VALUE=04");
  // The name exists only with h2's path and the path only with name "A"; all given criteria must
  // hold for the same configuration.
  EXPECT_EQ(GetAltConfig(resp, &kGuid, &nameB, &path1, nullptr, &out), EFI_NOT_FOUND);
  EXPECT_EQ(GetAltConfig(resp, &kGuid, &nameA, nullptr, &alt9, &out), EFI_NOT_FOUND);
  EXPECT_EQ(GetAltConfig(u"OFFSET=0&WIDTH=1&VALUE=1", nullptr, nullptr, nullptr, nullptr, &out), EFI_NOT_FOUND);
  // A "GUID=" further along does not count when the string does not begin with one.
  EXPECT_TRUE(SplitConfigs(u"NAME=00&GUID=").empty());
}

TEST(ConfigString, ReadConfigStringIsBounded) {
  // No element is zero, and the buffer is 8 characters longer than the bound, so the scan must
  // stop because of kMaxConfigChars while still inside the allocation.
  std::vector<CHAR16> long_(kMaxConfigChars + 8, u'a');
  std::u16string out;
  EXPECT_FALSE(ReadConfigString(long_.data(), &out));
  long_[10] = 0;
  ASSERT_TRUE(ReadConfigString(long_.data(), &out));
  EXPECT_EQ(out.size(), 10u);
  EXPECT_FALSE(ReadConfigString(nullptr, &out));
}

}  // namespace
}  // namespace emu::hii

namespace emu::hii {
namespace {

// Random damage to valid configuration strings: every parser stays in
// bounds (the sanitizers watch) and Progress stays inside the string.
TEST(ConfigString, MutatedStringsNeverFault) {
  std::u16string hdr = BuildConfigHeader(kGuid, u"Store", TestPath());
  // The first part has the plain form and the second an ALTCFG, so the damage reaches both paths
  // of GetAltConfig.
  std::u16string good = hdr + u"&OFFSET=2&WIDTH=3&VALUE=a1b2c3&" + hdr + u"&ALTCFG=0001&OFFSET=0&WIDTH=1&VALUE=ff";
  const char16_t alphabet[] = u"&=GUIDNAMEPATHOFFSETWIDTHVALUEALTCFG0123456789abcdefXYZ";
  // The fixed seed makes each run apply the same edits, so a failure can be reproduced.
  uint32_t seed = 777;
  // The multiplication wraps modulo 2^32, and the low bits of such a generator repeat after short
  // periods. The draws for positions and characters shift them away.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  uint8_t block[16] = {};
  for (int round = 0; round < 3000; ++round) {
    std::u16string m = good;
    int edits = 1 + (int)(next() % 3);
    for (int e = 0; e < edits; ++e) {
      size_t at = (next() >> 8) % m.size();
      switch (next() % 3) {
        // Half of sizeof is the number of two-byte characters, and the 1 leaves out the
        // terminator.
        case 0: m[at] = alphabet[(next() >> 4) % (sizeof alphabet / 2 - 1)]; break;
        case 1: m.erase(at, 1 + (next() >> 4) % 8); break;
        default: m.resize(at); break;
      }
      // Keeps the string non-empty, because the next edit takes a remainder by m.size().
      if (m.empty()) m.push_back(u'G');
    }
    size_t size = sizeof block, progress = 0;
    // The status is ignored, since an edit may leave the string valid or not. Whatever the
    // outcome, progress must be a usable index, with m.size() allowed for full success.
    ConfigToBlock(m, block, &size, &progress);
    EXPECT_LE(progress, m.size());
    std::u16string out;
    BlockToConfig(m, block, sizeof block, &out, &progress);
    EXPECT_LE(progress, m.size());
    uint16_t alt = 1;
    GetAltConfig(m, &kGuid, nullptr, nullptr, &alt, &out);
    // Checking each end against the size also covers the begins, which lie before their ends.
    for (const auto& r : SplitConfigs(m)) EXPECT_LE(r.second, m.size());
  }
}

}  // namespace
}  // namespace emu::hii
