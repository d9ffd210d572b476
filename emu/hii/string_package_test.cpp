// Tests of the string package's kept encoded length: after every kind of
// change it is what Serialize() writes, and each Growth... function
// foretells what its change adds, across the edges of skip runs (a run of
// 1..255 ids is a two-byte block, a longer one a three-byte block).
#include "emu/hii/string_package.h"

#include <gtest/gtest.h>

#include <functional>

#include "emu/hii/hii_test_util.h"

namespace emu::hii {
namespace {

using namespace test;

// A failed parse is recorded but does not stop the test; the caller then gets an empty package,
// since Parse() writes its result only on success.
StringPackage Parsed(const Bytes& blocks) {
  Bytes pkg = StringPackageBytes("en-US", blocks);
  StringPackage p;
  EXPECT_EQ(StringPackage::Parse(pkg.data(), pkg.size(), &p), EFI_SUCCESS);
  return p;
}

// This is the reference the tests measure against: the length of the bytes really written, header
// and END block included.
size_t Encoded(const StringPackage& p) {
  Bytes b;
  EXPECT_TRUE(p.Serialize(&b));
  return b.size();
}

// The change that sets string id to text (no font), with its foretold growth.
std::function<ptrdiff_t(StringPackage&)> SetText(EFI_STRING_ID id, const std::u16string& text) {
  // The text is captured by value because the row runs the change after SetText() has returned.
  // The growth is asked for first, as it depends on the entry being replaced, and it is signed: "a
  // long text" made "s" goes from 25 bytes to 5, so -20.
  return [id, text](StringPackage& p) {
    ptrdiff_t g = p.GrowthOfSet(id, text.size(), false);
    EXPECT_EQ(p.Set(id, text, -1), EFI_SUCCESS);
    return g;
  };
}

// A skip of n ids in blocks of at most 255.
Bytes Skips(size_t n) {
  Bytes b;
  // Stopping at 255 leaves the remainder for the last block, so 300 gives skips of 255 and 45.
  // Serialize() merges them into one run of 300, which takes three bytes rather than the four
  // parsed here.
  for (; n > 255; n -= 255) b = Cat({b, Skip1(255)});
  return n ? Cat({b, Skip1((uint8_t)n)}) : b;
}

// Filling an id inside a skip can cost more than the text. With ids 2..301 skipped in one
// three-byte block, setting id 257 to "x" leaves runs of 255 and 44: 2 + 5 + 2 = 9 bytes, a growth
// of 6. Setting id 258 leaves 256 and 43, so the lower run needs three bytes and the growth is 7.
TEST(StringPackage, EncodedSizeIsWhatSerializeWritesAfterEveryChange) {
  const std::u16string font = u"serif";
  struct Row {
    const char* Name;
    Bytes Blocks;
    // The change, and what the package's Growth... function says it adds
    // (computed before the change).
    std::function<ptrdiff_t(StringPackage&)> Change;
  } rows[] = {
      {"a lone skipped id filled", Cat({Ucs2Block(u"a"), Skip1(1), Ucs2Block(u"c")}),
       SetText(2, u"four")},
      {"the middle of a skip of three", Cat({Ucs2Block(u"a"), Skip1(3)}),
       SetText(3, u"m")},
      {"the first id of a skip", Cat({Skip1(5), Ucs2Block(u"z")}),
       SetText(1, u"ab")},
      {"the last id of a skip", Cat({Ucs2Block(u"a"), Skip1(5)}),
       SetText(6, u"ab")},
      {"a long skip split into two short ones", Cat({Ucs2Block(u"a"), Skips(300)}),
       SetText(101, u"x")},  // 99 below, 200 above
      {"a long skip split at 255 below", Cat({Ucs2Block(u"a"), Skips(300)}),
       SetText(257, u"x")},  // 255 below, 44 above
      {"a long skip split at 256 below", Cat({Ucs2Block(u"a"), Skips(300)}),
       SetText(258, u"x")},  // 256 below, 43 above
      {"a very long skip split into two long ones", Cat({Skips(1000)}),
       SetText(500, u"mid")},
      {"a text made longer", Cat({Ucs2Block(u"short"), Ucs2Block(u"b")}),
       SetText(1, u"much longer!")},
      {"a text made shorter", Cat({Ucs2Block(u"a long text"), Ucs2Block(u"b")}),
       SetText(1, u"s")},
      {"a duplicate replaced", Cat({Ucs2Block(u"a"), Duplicate(1)}),
       SetText(2, u"own")},
      {"undecoded SCSU replaced", Cat({ScsuBlock("a\x05z")}),
       SetText(1, u"ok")},
      {"a text given a new font", Cat({Ucs2Block(u"a")}),
       [font](StringPackage& p) {
         size_t fontGrowth = 0;
         EXPECT_TRUE(p.GrowthOfFont(19, EFI_HII_FONT_STYLE_BOLD, font, &fontGrowth));
         // The two growths add up: the font block for "serif" takes 23 bytes, and the string gains
         // one byte for its font id, 24 in all. Both are asked for before the package changes.
         ptrdiff_t g = (ptrdiff_t)fontGrowth + p.GrowthOfSet(1, 1, true);
         int id = p.FindOrAddFont(19, EFI_HII_FONT_STYLE_BOLD, font);
         EXPECT_GE(id, 0);
         p.Set(1, u"b", id);
         return g;
       }},
      {"a font the package has", Cat({FontBlock(4, 19, EFI_HII_FONT_STYLE_BOLD, u"serif"), Ucs2FontBlock(4, u"a")}),
       [font](StringPackage& p) {
         // Starting from 1 shows that the call itself writes the 0 for a font already present.
         size_t fontGrowth = 1;
         EXPECT_TRUE(p.GrowthOfFont(19, EFI_HII_FONT_STYLE_BOLD, font, &fontGrowth));
         EXPECT_EQ(fontGrowth, 0u);
         EXPECT_EQ(p.FindOrAddFont(19, EFI_HII_FONT_STYLE_BOLD, font), 4);
         return (ptrdiff_t)fontGrowth;
       }},
      {"a trailing skip of 254 made 255", Cat({Ucs2Block(u"a"), Skips(254)}),
       [](StringPackage& p) {
         // The text is id 1, so covering 256 ids makes the skip 255 long. That still fits the
         // two-byte block, and the growth is 0.
         ptrdiff_t g = (ptrdiff_t)p.GrowthOfExtendTo(256);
         EXPECT_TRUE(p.ExtendTo(256));
         return g;
       }},
      {"a trailing skip of 255 made 256", Cat({Ucs2Block(u"a"), Skips(255)}),
       [](StringPackage& p) {
         // Here the run reaches 256 and changes to the three-byte block, a growth of 1.
         ptrdiff_t g = (ptrdiff_t)p.GrowthOfExtendTo(257);
         EXPECT_TRUE(p.ExtendTo(257));
         return g;
       }},
      {"ids reserved after a text", Cat({Ucs2Block(u"a")}),
       [](StringPackage& p) {
         // Ids 2..400 form a new run of 399, which costs three bytes.
         ptrdiff_t g = (ptrdiff_t)p.GrowthOfExtendTo(400);
         EXPECT_TRUE(p.ExtendTo(400));
         return g;
       }},
      {"an extension to fewer ids", Cat({Ucs2Block(u"a"), Ucs2Block(u"b")}),
       [](StringPackage& p) {
         ptrdiff_t g = (ptrdiff_t)p.GrowthOfExtendTo(1);
         EXPECT_TRUE(p.ExtendTo(1));
         return g;
       }},
      {"a text after a trailing skip", Cat({Ucs2Block(u"a"), Skip1(3)}),
       [](StringPackage& p) {
         // Appending leaves the skip before it as it was, so the growth depends on the new text
         // alone: 1 + 2 * 5 = 11 bytes for "next".
         ptrdiff_t g = (ptrdiff_t)StringPackage::GrowthOfAppend(4, false);
         EFI_STRING_ID id = 0;
         EXPECT_TRUE(p.Append(u"next", -1, &id));
         EXPECT_EQ(id, 5);
         return g;
       }},
  };
  for (const Row& r : rows) {
    StringPackage p = Parsed(r.Blocks);
    // The kept length is compared with what Serialize() writes, not with the parsed input, because
    // the canonical form may be shorter.
    ASSERT_EQ(p.EncodedSize(), Encoded(p)) << r.Name << ": as parsed";
    size_t before = p.EncodedSize();
    ptrdiff_t growth = r.Change(p);
    EXPECT_EQ(p.EncodedSize(), Encoded(p)) << r.Name;
    // The size before the change is subtracted from freshly written bytes, so a wrong forecast
    // shows even if the kept length is wrong by the same amount.
    EXPECT_EQ((ptrdiff_t)Encoded(p) - (ptrdiff_t)before, growth) << r.Name << ": the foretold growth";
  }
  StringPackage made = StringPackage::Make("fr-FR;fr", 0);
  EXPECT_EQ(made.EncodedSize(), Encoded(made)) << "an empty package";
}

// The longest name has 32761 characters: 11 + 2 * 32762 = 65535. One more gives 65537, which 16
// bits would store as 1. For 40000 characters the length is 80013, which would be stored as 14477,
// a length that looks plausible.
TEST(StringPackage, AFontNameTooLongForItsBlockIsRefused) {
  // A font block's length is 16 bits: 11 bytes and the name with its NUL.
  const size_t longest = (0xFFFF - 11) / 2 - 1;
  struct Row {
    size_t Chars;
    bool Added;
  } rows[] = {{longest, true}, {longest + 1, false}, {40000, false}};
  for (const Row& r : rows) {
    StringPackage p = Parsed(Ucs2Block(u"a"));
    std::u16string name(r.Chars, u'n');
    size_t before = p.EncodedSize(), growth = 0;
    EXPECT_EQ(p.GrowthOfFont(12, EFI_HII_FONT_STYLE_NORMAL, name, &growth), r.Added) << r.Chars;
    int id = p.FindOrAddFont(12, EFI_HII_FONT_STYLE_NORMAL, name);
    EXPECT_EQ(id >= 0, r.Added) << r.Chars;
    // A refused font must leave the encoded size untouched.
    if (!r.Added) {
      EXPECT_EQ(p.EncodedSize(), before) << r.Chars;
      continue;
    }
    // The string has to use the font, because Get() below reports a font only through the string
    // that names it.
    ASSERT_EQ(p.Set(1, u"b", id), EFI_SUCCESS);
    Bytes b;
    ASSERT_TRUE(p.Serialize(&b));
    StringPackage again;
    ASSERT_EQ(StringPackage::Parse(b.data(), b.size(), &again), EFI_SUCCESS) << r.Chars;
    std::u16string text;
    const StringFontRecord* f = nullptr;
    ASSERT_EQ(again.Get(1, &text, &f), EFI_SUCCESS);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Name, name);
  }
}

}  // namespace
}  // namespace emu::hii
