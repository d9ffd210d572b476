// The scope length of an opcode: to its END for a scope, its own length
// otherwise, and never past the end of the bytes it is given, even from a
// start that a valid stream would not have.
#include "engine/forms/ifr_walk.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct ScopeCase {
  const char* Name;
  std::vector<UINT8> Bytes;
  UINTN Start;
  UINTN Want;
};

TEST(IfrScopeLength, StaysInsideTheBytesGiven) {
  const std::vector<ScopeCase> cases = {
      // FORM (scope) with a SUBTITLE (scope) and their two ENDs.
      {"nested scopes", {0x01, 0x86, 0, 0, 0, 0, 0x02, 0x87, 0, 0, 0, 0, 0, 0x29, 0x02, 0x29, 0x02}, 0, 17},
      {"no scope", {0x02, 0x07, 0, 0, 0, 0, 0, 0x29, 0x02}, 0, 7},
      {"own length past the end", {0x02, 0x07, 0, 0}, 0, 4},
      {"start one byte before the end", {0x29, 0x02, 0x01}, 2, 0},
      {"unclosed scope", {0x01, 0x86, 0, 0, 0, 0, 0x02, 0x07, 0, 0, 0, 0, 0}, 0, 13},
      {"inner opcode longer than what is left", {0x01, 0x86, 0, 0, 0, 0, 0x02, 0x30, 0, 0}, 0, 6},
      {"zero-length opcode inside", {0x01, 0x86, 0, 0, 0, 0, 0x02, 0x00, 0x29, 0x02}, 0, 6},
  };
  for (const ScopeCase& c : cases) {
    // An exact-size heap copy, so a read past the end is caught.
    std::unique_ptr<UINT8[]> bytes(new UINT8[c.Bytes.size()]);
    std::copy(c.Bytes.begin(), c.Bytes.end(), bytes.get());
    const UINT8* end = bytes.get() + c.Bytes.size();
    UINTN length = IfrScopeLength(bytes.get() + c.Start, end);
    EXPECT_EQ(length, c.Want) << c.Name;
    EXPECT_LE(c.Start + length, c.Bytes.size()) << c.Name;
  }
}

// The check that maps where the opcodes start gives the plain check's
// verdict, and for a valid stream sets exactly the bits of its opcode
// starts, moved by the base (across a map word: the base is 60), and in
// the map of forms exactly those of its FORM and FORM_MAP opcodes.
struct MappedCase {
  const char* Name;
  std::vector<UINT8> Bytes;
  bool Valid;
  std::vector<UINTN> Starts;  // of a valid stream
  std::vector<UINTN> Forms;   // of a valid stream
};

std::vector<UINTN> MappedOffsets(const std::vector<UINT64>& Map, UINTN Mapped, UINTN Base) {
  std::vector<UINTN> set;
  for (UINTN at = 0; at < Mapped + 8; at++)
    if (IfrOpcodeMapped(Map.data(), Mapped, at)) set.push_back(at - Base);
  return set;
}

TEST(IfrStreamValidMapped, SetsTheBitOfEveryOpcodeStart) {
  const std::vector<MappedCase> cases = {
      {"nested scopes",
       {0x01, 0x86, 0, 0, 0, 0, 0x02, 0x87, 0, 0, 0, 0, 0, 0x29, 0x02, 0x29, 0x02},
       true,
       {0, 6, 13, 15},
       {0}},
      {"form set with a form and a form map",
       {0x0E, 0x82, 0x01, 0x86, 0, 0, 0, 0, 0x29, 0x02, 0x5D, 0x84, 0, 0, 0x29, 0x02, 0x29, 0x02},
       true,
       {0, 2, 8, 10, 14, 16},
       {2, 10}},
      {"no scope", {0x02, 0x07, 0, 0, 0, 0, 0}, true, {0}, {}},
      {"unclosed scope", {0x01, 0x86, 0, 0, 0, 0}, false, {}, {}},
      {"END without a scope", {0x29, 0x02}, false, {}, {}},
      {"opcode past the end", {0x02, 0x07, 0, 0}, false, {}, {}},
      {"zero-length opcode", {0x02, 0x00, 0x29, 0x02}, false, {}, {}},
      {"one byte left over", {0x02, 0x02, 0x29}, false, {}, {}},
  };
  constexpr UINTN kBase = 60;
  for (const MappedCase& c : cases) {
    std::unique_ptr<UINT8[]> bytes(new UINT8[c.Bytes.size()]);
    std::copy(c.Bytes.begin(), c.Bytes.end(), bytes.get());
    UINTN mapped = kBase + c.Bytes.size();
    std::vector<UINT64> map(IfrOpcodeMapWords(mapped), 0);
    std::vector<UINT64> forms(IfrOpcodeMapWords(mapped), 0);
    std::vector<UINT64> alone(IfrOpcodeMapWords(mapped), 0);
    EXPECT_EQ(IfrStreamValidMapped(bytes.get(), c.Bytes.size(), map.data(), kBase, forms.data()), c.Valid) << c.Name;
    EXPECT_EQ(IfrStreamValidMapped(bytes.get(), c.Bytes.size(), alone.data(), kBase), c.Valid) << c.Name;
    EXPECT_EQ(IfrStreamValid(bytes.get(), c.Bytes.size()), c.Valid) << c.Name;
    if (!c.Valid) continue;
    EXPECT_EQ(MappedOffsets(map, mapped, kBase), c.Starts) << c.Name;
    EXPECT_EQ(MappedOffsets(alone, mapped, kBase), c.Starts) << c.Name;
    EXPECT_EQ(MappedOffsets(forms, mapped, kBase), c.Forms) << c.Name;
  }
}

}  // namespace
