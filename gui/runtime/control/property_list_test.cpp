// Property lists: building (plain and scaled to the screen), freeing, and
// CControl::SetProperties applying the base tags, with malformed, short and
// long entries, repeated tags, re-configuration and the image pairs.
#include "gui/runtime/control/property_list.h"

#include <cstring>
#include <string>
#include <vector>

#include "gui/runtime/control/control.h"
#include "gui/runtime/control/testing/control_test_support.h"
#include "gui/runtime/view/gui_scale.h"

namespace {

using controltest::RecordingImageSource;

// A list built in the test; freed with the builder.
class ListBuilder {
 public:
  // The builder stays the owner after SetProperties, which is handed the bare Head. A test must
  // therefore use the list while the builder is in scope.
  ~ListBuilder() { FreePropertyList(Head); }
  // An empty Bytes gives an entry with no value, for which a null data() is allowed. Each call
  // adds one pool block and returns the builder, so calls can be chained in list order.
  ListBuilder& Raw(UINT32 Tag, std::vector<UINT8> Bytes) {
    EXPECT_EQ(PropertyListAppend(&Head, Tag, static_cast<UINT16>(Bytes.size()), Bytes.data()), EFI_SUCCESS);
    return *this;
  }
  ListBuilder& U32(UINT32 Tag, UINT32 Value) { return Raw(Tag, Le(Value, 4)); }
  ListBuilder& U16(UINT32 Tag, UINT16 Value) { return Raw(Tag, Le(Value, 2)); }
  ListBuilder& U8(UINT32 Tag, UINT8 Value) { return Raw(Tag, {Value}); }
  // The GUID is copied as it lies in memory, since the tests read it back from the control's
  // buffer as an EFI_GUID.
  ListBuilder& Guid(UINT32 Tag, const EFI_GUID& Value) {
    std::vector<UINT8> Bytes(16);
    std::memcpy(Bytes.data(), &Value, 16);
    return Raw(Tag, Bytes);
  }
  // A design-unit length scaled to the screen by the builder's rule.
  ListBuilder& Scaled(UINT32 Tag, INT32 Value) {
    EXPECT_EQ(PropertyListAppendScaled(&Head, Tag, 4, &Value), EFI_SUCCESS);
    return *this;
  }
  // Public so that tests can pass it to SetProperties and walk the elements. It must be null at
  // the start, as the first append follows it as a link.
  PROPERTY_ENTRY* Head = nullptr;

 private:
  static std::vector<UINT8> Le(UINT64 Value, int Count) {
    std::vector<UINT8> Bytes;
    // Emits the lowest byte first, as the property reads expect: 0x1234 with Count 4 becomes 34 12
    // 00 00.
    for (int Index = 0; Index < Count; Index++) Bytes.push_back(static_cast<UINT8>(Value >> (8 * Index)));
    return Bytes;
  }
};

// Two different GUIDs, so a test can tell which of two values was kept.
const EFI_GUID kImageA = {0xA1A2A3A4, 0xB1B2, 0xC1C2, {1, 2, 3, 4, 5, 6, 7, 8}};
const EFI_GUID kImageB = {0x11223344, 0x5566, 0x7788, {9, 9, 9, 9, 9, 9, 9, 9}};

// Puts a recording image source in place of the current one, so tests can check which images a
// control asked for without real image data.
class PropertyListTest : public controltest::ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    // The image source is shared by all views, so the previous one is kept for TearDown.
    SavedSource = GetViewImageSource();
    SetViewImageSource(&Images);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp. The source must be put back before the fixture, and
    // Images with it, is destroyed, or views would be left with a dangling pointer. The scale is
    // reset too, so that one test's screen size doesn't carry over into the next.
    SetViewImageSource(SavedSource);
    SetGuiScale(0, 0);
    ControlFixture::TearDown();
  }
  RecordingImageSource Images;
  CViewImageSource* SavedSource = nullptr;
};

TEST_F(PropertyListTest, AppendKeepsOrderAndFreeReleasesEveryElement) {
  // The fixture may already hold pool blocks, so the test compares differences and not absolute
  // counts.
  size_t Before = Platform->core().LivePoolAllocations();
  {
    ListBuilder L;
    L.U32(301, 5).U8(335, 1).Raw(308, {'a', 0, 'b', 0});
    ASSERT_NE(L.Head, nullptr);
    EXPECT_EQ(L.Head->Tag, 301u);
    EXPECT_EQ(L.Head->Next->Tag, 335u);
    EXPECT_EQ(L.Head->Next->Next->Size, 4u);
    EXPECT_EQ(PropertyValue(L.Head->Next->Next)[2], 'b');
    EXPECT_EQ(L.Head->Next->Next->Next, nullptr);
    // Three appends add three blocks, as an element's head and value are allocated together.
    EXPECT_EQ(Platform->core().LivePoolAllocations(), Before + 3);
  }
  // The builder's destructor ran at the brace above, so the count must be back where it began.
  EXPECT_EQ(Platform->core().LivePoolAllocations(), Before);
  EXPECT_EQ(PropertyListAppend(nullptr, 301, 0, nullptr), EFI_INVALID_PARAMETER);
  PROPERTY_ENTRY* Head = nullptr;
  EXPECT_EQ(PropertyListAppend(&Head, 301, 4, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Head, nullptr);
}

struct ScaleCase {
  UINT32 ScreenWidth;
  UINT32 ScreenHeight;
  INT32 X, Y, W, H, FontSize, MarginX, MarginY;  // expected from the design values below
};

// Runs design values through scaling and SetProperties to the view. For 1920 x 1080 the factors
// are 1.875 and 1.40625: x 90 gives 168.75, kept as 168, and y 450 gives 632.8, kept as 632.
// Applying a factor twice would give clearly different numbers.
TEST_F(PropertyListTest, LengthsAreScaledOnceForTheScreen) {
  // Design values: x 90, y 450, width 300, height 100, font 18, margins -10, 20.
  const ScaleCase Cases[] = {
      {1024, 768, 90, 450, 300, 100, 18, -10, 20},
      {1920, 1080, 168, 632, 562, 140, 25, -18, 28},
      {1280, 1024, 112, 600, 375, 133, 24, -12, 26},
  };
  for (const ScaleCase& K : Cases) {
    // The scale must be set before the list is built, because lengths are scaled when they are
    // appended and not when the control reads them.
    SetGuiScale(K.ScreenWidth, K.ScreenHeight);
    CControl* C = Make();
    ListBuilder L;
    // The font size, tag 310, follows the vertical factor: 18 * 1.40625 is 25.3, so 25.
    L.Scaled(301, 90).Scaled(302, 450).Scaled(303, 300).Scaled(304, 100).Scaled(310, 18);
    L.Scaled(322, -10).Scaled(323, 20).Scaled(305, 0x7F123456);  // a colour is not a length
    C->SetProperties(L.Head);
    CView* V = C->GetView();
    EXPECT_EQ(V->GetX(), K.X) << K.ScreenWidth;
    EXPECT_EQ(V->GetY(), K.Y) << K.ScreenWidth;
    EXPECT_EQ(V->GetWidth(), K.W) << K.ScreenWidth;
    EXPECT_EQ(V->GetHeight(), K.H) << K.ScreenWidth;
    EXPECT_EQ(C->FontSize, static_cast<UINT32>(K.FontSize)) << K.ScreenWidth;
    EXPECT_EQ(V->GetAlignMarginX(), K.MarginX) << K.ScreenWidth;
    // The margins are expected as the content view's position as well as in its margin fields, so
    // both are compared.
    EXPECT_EQ(C->GetContentView()->GetX(), K.MarginX) << K.ScreenWidth;
    EXPECT_EQ(C->GetContentView()->GetAlignMarginY(), K.MarginY) << K.ScreenWidth;
    EXPECT_EQ(C->GetContentView()->GetY(), K.MarginY) << K.ScreenWidth;
    EXPECT_EQ(C->TextColour, 0x7F123456u) << K.ScreenWidth;
    // Takes this pass's view out of BoxView before the next pass makes another control.
    BoxView->RemoveChild(V);
  }
}

TEST_F(PropertyListTest, ScalingTruncatesTowardZero) {
  SetGuiScale(1280, 1024);
  // -10 * 1.25 is -12.5. Rounding down would give -13, so this value separates truncation from a
  // floor.
  EXPECT_EQ(GuiScaleSigned(-10, GuiScaleX), -12);
  EXPECT_EQ(GuiScaleSigned(90, GuiScaleX), 112);
  // 450 * 4 / 3 is exactly 600. A product that came out slightly low would be truncated to 599.
  EXPECT_EQ(GuiScaleUnsigned(450, GuiScaleY), 600u);
  EXPECT_EQ(PropertyTagScale(333), PropertyScale::HorizontalSigned);
  EXPECT_EQ(PropertyTagScale(304), PropertyScale::VerticalUnsigned);
  EXPECT_EQ(PropertyTagScale(1024), PropertyScale::None);
}

// Sets many tags at once with values that differ within each group, so a value stored in a
// neighbouring field is noticed.
TEST_F(PropertyListTest, BaseTagsReachTheControlAndItsView) {
  CControl* C = Make();
  ListBuilder L;
  L.U32(305, 0xFF102030).U32(306, 0xFF405060).U8(312, 7).U32(314, 1).U32(315, 2).U32(316, 3).U32(317, 4);
  L.U8(329, 128).U8(330, 1).U8(331, 2).U8(332, 0xFF).U8(335, 1).U8(366, 1).U8(393, 1).U8(394, 1).U8(395, 1);
  L.U8(409, 1);
  // Four different values, because the fields don't follow tag order: tag 339 is expected in
  // Values[1], ahead of 337 and 338.
  L.U32(336, 10).U32(337, 11).U32(338, 12).U32(339, 13);
  // Each tag carries its own number as its value, so Metrics[3] must read 343.
  for (UINT32 Tag = 340; Tag <= 347; Tag++) L.U32(Tag, Tag);
  // Tags 1000 to 1004 are expected as the frame colours and 1005 to 1009 as the fill colours, each
  // recognisable by its low digits.
  for (UINT32 Tag = 1000; Tag <= 1009; Tag++) L.U32(Tag, 0xFF000000 + Tag);
  L.U32(1024, 99).Raw(308, {'H', 0, 'i', 0});
  C->SetProperties(L.Head);
  CView* V = C->GetView();
  // The control keeps the caller's pointer to the list, not a copy of it.
  EXPECT_EQ(C->GetPropertyList(), L.Head);
  EXPECT_EQ(C->TextColour, 0xFF102030u);
  EXPECT_EQ(V->GetForegroundColour(), 0xFF102030u);
  EXPECT_EQ(C->BackgroundColour, 0xFF405060u);
  EXPECT_EQ(V->GetBackgroundColour(), 0xFF405060u);
  EXPECT_EQ(C->TextFlag, 7);
  EXPECT_EQ(C->Colours[0], 1u);
  EXPECT_EQ(C->Colours[3], 4u);
  EXPECT_EQ(V->GetAlpha(), 128);
  EXPECT_TRUE(V->GetAutoHeight());
  EXPECT_TRUE(V->GetAutoWidth());
  EXPECT_TRUE(V->GetAutoSize());
  EXPECT_TRUE(V->GetFocusable());
  EXPECT_TRUE(V->GetActiveMarkGroup());
  EXPECT_TRUE(V->GetBoxFill());
  EXPECT_TRUE(V->GetBoxFrame());
  EXPECT_TRUE(V->GetBoxGlow());
  EXPECT_TRUE(V->GetPassKeysToNext());
  EXPECT_EQ(C->Values[0], 10u);  // 336
  EXPECT_EQ(C->Values[1], 13u);  // 339
  EXPECT_EQ(C->Values[2], 11u);  // 337
  EXPECT_EQ(C->Values[3], 12u);  // 338
  for (UINT32 Index = 0; Index < 8; Index++) EXPECT_EQ(C->Metrics[Index], 340 + Index);
  for (UINT32 Index = 0; Index < 5; Index++) {
    EXPECT_EQ(C->StateFrameColours[Index], 0xFF000000u + 1000 + Index);
    EXPECT_EQ(C->StateFillColours[Index], 0xFF000000u + 1005 + Index);
  }
  EXPECT_EQ(C->ExtraValue, 99u);
  ASSERT_NE(C->TextData, nullptr);
  // Compares 6 bytes: the 4 given and the 2 of the added terminator.
  EXPECT_EQ(std::memcmp(C->TextData, "H\0i\0\0\0", 6), 0) << "copied, with a terminating character";
}

TEST_F(PropertyListTest, TextOfAnOddSizeStillEndsInAZeroCharacter) {
  CControl* C = Make();
  for (std::vector<UINT8> Bytes : {std::vector<UINT8>{'A'}, std::vector<UINT8>{'A', 0, 'B'}}) {
    ListBuilder L;
    L.Raw(308, Bytes);
    C->SetProperties(L.Head);
    ASSERT_NE(C->TextData, nullptr);
    // Read as text up to its terminator, within the buffer (checked by the
    // address sanitizer).
    const CHAR16* Text = static_cast<const CHAR16*>(C->TextData);
    size_t Length = 0;
    while (Text[Length] != 0) Length++;
    // A last odd byte counts as a character with a zero high byte: 1 byte gives length 1, and 3
    // bytes give (3 + 1) / 2 = 2.
    EXPECT_EQ(Length, (Bytes.size() + 1) / 2) << Bytes.size() << " bytes";
    EXPECT_EQ(std::memcmp(C->TextData, Bytes.data(), Bytes.size()), 0);
  }
}

TEST_F(PropertyListTest, FlagTagsTakeAnyNonZeroByteAndZeroClears) {
  CControl* C = Make();
  // Zero comes last on the same control, so it has to clear flags that the earlier passes set.
  // 0x80 has bit 0 clear and would be lost if only that bit were tested.
  for (UINT8 Byte : {UINT8{1}, UINT8{0x80}, UINT8{0}}) {
    ListBuilder L;
    L.U8(330, Byte).U8(331, Byte).U8(332, Byte).U8(335, Byte).U8(366, Byte).U8(393, Byte).U8(394, Byte);
    L.U8(395, Byte).U8(409, Byte);
    C->SetProperties(L.Head);
    CView* V = C->GetView();
    // The comparison yields exactly 0 or 1, so a getter that handed back the raw 0x80 would fail.
    BOOLEAN Want = Byte != 0;
    EXPECT_EQ(V->GetAutoHeight(), Want);
    EXPECT_EQ(V->GetAutoWidth(), Want);
    EXPECT_EQ(V->GetAutoSize(), Want);
    EXPECT_EQ(V->GetFocusable(), Want);
    EXPECT_EQ(V->GetActiveMarkGroup(), Want);
    EXPECT_EQ(V->GetBoxFill(), Want);
    EXPECT_EQ(V->GetBoxFrame(), Want);
    EXPECT_EQ(V->GetBoxGlow(), Want);
    EXPECT_EQ(V->GetPassKeysToNext(), Want) << int(Byte);
  }
}

TEST_F(PropertyListTest, MalformedEntriesAreSkippedAndValuesStayInTheirFields) {
  CControl* C = Make();
  ListBuilder L;
  L.U32(301, 40).Raw(301, {});                          // no value bytes: skipped
  L.Raw(305, {0x34, 0x12});                             // short: zero-extended
  L.Raw(306, {1, 2, 3, 4, 5, 6, 7, 8});                 // long: only the field's 4 bytes
  L.Raw(313, {}).Raw(309, {}).Raw(308, {});             // buffers need bytes
  L.Raw(324, {0xAA, 0xBB});                             // a short GUID fills a whole GUID buffer
  L.Raw(372, {5, 0, 0, 0, 0xFF});                       // an id reads 2 bytes
  C->SetProperties(L.Head);
  // The second entry for tag 301 has no bytes and must not reset the 40 set by the first.
  EXPECT_EQ(C->GetView()->GetX(), 40);
  EXPECT_EQ(C->TextColour, 0x1234u);
  EXPECT_EQ(C->BackgroundColour, 0x04030201u);
  EXPECT_EQ(C->NormalImageData, nullptr);
  EXPECT_EQ(C->FontGuid, nullptr);
  EXPECT_EQ(C->TextData, nullptr);
  ASSERT_NE(C->PressedImageData, nullptr);
  const UINT8* Pressed = static_cast<const UINT8*>(C->PressedImageData);
  EXPECT_EQ(Pressed[0], 0xAA);
  EXPECT_EQ(Pressed[1], 0xBB);
  // The 14 bytes that the short value doesn't supply must be zero, not whatever the buffer held
  // before.
  for (int Index = 2; Index < 16; Index++) EXPECT_EQ(Pressed[Index], 0) << Index;
  // Only the bytes 5, 0 are read for the id, and the remaining three are ignored.
  EXPECT_EQ(C->Images[0].ImageId, 5);
}

TEST_F(PropertyListTest, ImageTagsShowTheirGuidOnTheView) {
  struct Case {
    UINT32 Tag;
    // A pointer to the data member lets one loop check a different buffer for each tag.
    VOID* CControl::*Field;
  } const Cases[] = {{313, &CControl::NormalImageData},
                     {324, &CControl::PressedImageData},
                     {326, &CControl::FocusImageData},
                     {327, &CControl::ExtraImageData}};
  for (const Case& K : Cases) {
    CControl* C = Make();
    // Cleared after Make, so only requests caused by this case's list are counted.
    Images.Ids.clear();
    Images.Guids.clear();
    ListBuilder L;
    L.Guid(K.Tag, kImageA);
    C->SetProperties(L.Head);
    ASSERT_NE(C->*K.Field, nullptr) << K.Tag;
    EXPECT_TRUE(*static_cast<EFI_GUID*>(C->*K.Field) == kImageA) << K.Tag;
    // Exactly one request is expected, with id 0, as these tags supply a GUID alone.
    ASSERT_EQ(Images.Ids, std::vector<UINT16>{0}) << K.Tag;
    EXPECT_TRUE(Images.Guids[0] == kImageA) << K.Tag;
  }
}

// Tries each pair in both orders. With the GUID first nothing is shown until the id arrives, since
// the id is still 0. With the id first the image is requested at once and again when the GUID
// changes the record.
TEST_F(PropertyListTest, AnImagePairIsShownOnceBothHalvesArePresent) {
  struct Case {
    UINT32 GuidTag;
    UINT32 IdTag;
    // Index into the control's Images. Record 2 is left out here; its tags, 369 and 374, are in
    // the test of ignored tags.
    UINT32 Record;
  } const Cases[] = {{367, 372, 0}, {368, 373, 1}, {370, 375, 3}, {371, 376, 4}};
  for (const Case& K : Cases) {
    for (BOOLEAN IdFirst : {FALSE, TRUE}) {
      CControl* C = Make();
      Images.Ids.clear();
      ListBuilder L;
      if (IdFirst) {
        L.U16(K.IdTag, 42).Guid(K.GuidTag, kImageB);
      } else {
        L.Guid(K.GuidTag, kImageB).U16(K.IdTag, 42);
      }
      C->SetProperties(L.Head);
      EXPECT_TRUE(*C->Images[K.Record].Guid == kImageB) << K.GuidTag;
      EXPECT_EQ(C->Images[K.Record].ImageId, 42) << K.IdTag;
      // The record starts with the package GUID, so an id first shows at once.
      std::vector<UINT16> Want = IdFirst ? std::vector<UINT16>{42, 42} : std::vector<UINT16>{42};
      EXPECT_EQ(Images.Ids, Want) << K.IdTag << " id first " << int(IdFirst);
    }
  }
}

// The first list leaves id 9 in the record, so the second has to overwrite a real id with 0. The
// GUID that follows then finds id 0 and must cause no request.
TEST_F(PropertyListTest, IdZeroIsStoredAndShowsNothing) {
  CControl* C = Make();
  ListBuilder First;
  First.U16(372, 9);
  C->SetProperties(First.Head);
  // Drops the request made for id 9, which would otherwise hide the result of the second list.
  Images.Ids.clear();
  ListBuilder L;
  L.U16(372, 0).Guid(367, kImageA);
  C->SetProperties(L.Head);
  EXPECT_EQ(C->Images[0].ImageId, 0);
  EXPECT_TRUE(Images.Ids.empty());
}

TEST_F(PropertyListTest, IconRecordsAreOnlyStored) {
  CControl* C = Make();
  ListBuilder L;
  // Index 0 pairs GUID tag 377 with id tag 382, and index 4 pairs 381 with 386. They are expected
  // in records 5 to 9.
  for (UINT32 Index = 0; Index < 5; Index++) L.Guid(377 + Index, kImageA).U16(382 + Index, 100 + Index);
  C->SetProperties(L.Head);
  for (UINT32 Index = 0; Index < 5; Index++) {
    EXPECT_TRUE(*C->Images[5 + Index].Guid == kImageA) << Index;
    EXPECT_EQ(C->Images[5 + Index].ImageId, 100 + Index) << Index;
  }
  EXPECT_TRUE(Images.Ids.empty());
}

TEST_F(PropertyListTest, TagsOfTheWidgetClassesAreIgnored) {
  CControl* C = Make();
  ListBuilder L;
  // All bits are set in the value, so a tag applied by mistake would change one of the defaults
  // checked below.
  for (UINT32 Tag : {369u, 374u, 333u, 334u, 307u, 387u, 392u, 407u, 1010u, 1023u, 0u}) L.U32(Tag, 0xFFFFFFFF);
  C->SetProperties(L.Head);
  EXPECT_EQ(C->Images[2].ImageId, 0);
  EXPECT_TRUE(*C->Images[2].Guid == gGuiImagePackageGuid);
  EXPECT_EQ(C->GetView()->GetX(), 0);
  EXPECT_EQ(C->ExtraValue, 0u);
  EXPECT_EQ(C->TextColour, 0xFF404040u);
  EXPECT_TRUE(Images.Ids.empty());
}

TEST_F(PropertyListTest, ALaterValueWinsAndReplacedBuffersAreFreed) {
  CControl* C = Make();
  // Taken after Make, so the control's own blocks are part of the starting count.
  size_t Before = Platform->core().LivePoolAllocations();
  {
    ListBuilder L;
    L.Guid(313, kImageA).Guid(313, kImageB).Guid(309, kImageA).Guid(309, kImageB).Raw(308, {1, 0}).Raw(308, {2, 0});
    L.U32(301, 1).U32(301, 2);
    // Two entries each for tags 313, 309, 308 and 301.
    size_t ListBlocks = 8;
    C->SetProperties(L.Head);
    EXPECT_TRUE(*static_cast<EFI_GUID*>(C->NormalImageData) == kImageB);
    EXPECT_TRUE(*C->FontGuid == kImageB);
    EXPECT_EQ(static_cast<UINT8*>(C->TextData)[0], 2);
    EXPECT_EQ(C->GetView()->GetX(), 2);
    // The 8 list elements are still alive, and only three buffers may be added: image, font and
    // text. A replaced buffer that wasn't freed would make the count higher.
    EXPECT_EQ(Platform->core().LivePoolAllocations(), Before + ListBlocks + 3) << "one buffer of each kind";
  }
  // A second, empty list frees the buffers and keeps every other setting.
  C->SetProperties(nullptr);
  EXPECT_EQ(C->NormalImageData, nullptr);
  EXPECT_EQ(C->FontGuid, nullptr);
  EXPECT_EQ(C->TextData, nullptr);
  EXPECT_EQ(C->GetView()->GetX(), 2);
  EXPECT_EQ(C->GetPropertyList(), nullptr);
  // The list blocks went with the builder and the three buffers with the null list, so nothing may
  // remain.
  EXPECT_EQ(Platform->core().LivePoolAllocations(), Before);
}

}  // namespace

namespace {

// Every tag with values of every short, odd and long size: each read stays
// within the entry's value (checked by the address sanitizer), and the
// buffers a control keeps are freed with it (the fixture counts the pool).
TEST_F(PropertyListTest, EveryTagReadsWithinValuesOfAnySize) {
  {
    CControl* C = Make();
    for (UINT32 Tag = 290; Tag < 1020; Tag++) {
      // Jumps over the range without tags: the loop covers 290 to 419 and then 995 to 1019.
      if (Tag == 420) Tag = 995;
      // The sizes lie around the field widths of 2, 4, 8 and 16 bytes, so values are both cut
      // short and longer than their field.
      for (size_t Size : {1, 2, 3, 5, 7, 15, 17, 33}) {
        std::vector<UINT8> Bytes(Size);
        // No byte is zero (0x41 up to 0x61), so text can't end early at a zero inside the value,
        // and a missing terminator would lead the read out of the buffer.
        for (size_t I = 0; I < Size; I++) Bytes[I] = static_cast<UINT8>(0x41 + I);
        ListBuilder L;
        L.Raw(Tag, Bytes);
        C->SetProperties(L.Head);
        // Drops the control's buffers and its list pointer while L still owns the elements.
        C->SetProperties(nullptr);
      }
    }
  }
}

}  // namespace
