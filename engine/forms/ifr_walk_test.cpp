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

}  // namespace
