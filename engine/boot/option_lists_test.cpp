// The boot pages' run-time one-of lists, written into a question's private
// copy: boot options with their string cache, legacy members, languages.
#include "engine/boot/option_lists.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emu/hii/hii_test_util.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/boot/testing/boot_test_fixture.h"
#include "engine/core/boot_option_record.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/current_legacy_group.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_session_flags.h"

namespace {

namespace ht = emu::hii::test;
using Bytes = std::vector<uint8_t>;

// Runs the option-list builders on a hand-made one-of question and reads back the opcodes they
// leave behind it. The fixture sets up an engine string package, a formset package and the globals
// the builders read; MakeOneOf then points the control at the question bytes, a builder swaps in a
// pool copy, and Options walks that copy into values, flags and texts. ReleaseCopy has to come
// between two builds, since a builder takes its template from the opcode the control points at.
// The globals and string caches outlive a test, so TearDown resets them.
struct Option {
  uint16_t Value;
  uint8_t Flags;
  std::u16string Text;
  bool operator==(const Option& o) const { return Value == o.Value && Flags == o.Flags && Text == o.Text; }
};
// Used by gtest to print a mismatch. Each character is cut to a char, so only ASCII texts print
// faithfully.
std::ostream& operator<<(std::ostream& os, const Option& o) {
  os << "{" << o.Value << ", 0x" << std::hex << int(o.Flags) << std::dec << ", \"";
  for (char16_t c : o.Text) os << (char)c;
  return os << "\"}";
}

class OptionListsTest : public ::testing::Test {
 protected:
  emu::DriverTestPlatform Platform;
  std::vector<char> EngineStrings_;
  Bytes FormsetList_;
  EFI_HII_HANDLE Formset_ = nullptr;
  LANGUAGE_ENTRY Language_ = {};
  Bytes Question_;
  CONTROL_RECORD Control_ = {};
  std::vector<BOOT_OPTION_RECORD> Records_;

  void SetUp() override {
    boottest::RegisterEngineStrings(Platform, &EngineStrings_);
    EFI_HII_DATABASE_PROTOCOL* db = &Platform.hii().DatabaseProtocol;
    // The ids count from 1 in this order, which gives MakeOneOf its prompt 1, help 2 and option
    // text 3.
    FormsetList_ = ht::PackageListBytes(
        ht::TestGuid(7), {ht::StringPackageBytes("en-US", ht::Ucs2Strings({u"Boot Option #1", u"Pick one", u"x"}))});
    ASSERT_EQ(db->NewPackageList(db, (EFI_HII_PACKAGE_LIST_HEADER*)FormsetList_.data(), nullptr, &Formset_),
              EFI_SUCCESS);
    Language_.AsciiCode = const_cast<CHAR8*>("en-US");
    Language_.WideCode = const_cast<CHAR16*>(u"en-US");
    Language_.DisplayName = const_cast<CHAR16*>(u"English");
    Language_.NameId = 1;
    EngineLanguageList = &Language_;
    EngineLanguageCount = 1;
    // Becomes the value of the "Disabled" option. It differs from the 0xFFFF that TearDown puts
    // back, so a list showing 0xFFF0 must have read this variable.
    gNextFreeBootOptionNumber = 0xFFF0;
    gValuesChanged = FALSE;
  }
  void TearDown() override {
    ReleaseCopy();
    // The caches are keyed by package handle alone; ids left from this database could be taken for
    // valid ones if a later test got the same handle value.
    FreeOptionStringCaches();
    gBootOptions = nullptr;
    gBootOptionCount = 0;
    gCurrentLegacyGroup = nullptr;
    gNextFreeBootOptionNumber = 0xFFFF;
    // The list is dropped rather than freed, because Language_ and its literal texts are not pool
    // memory.
    EngineLanguageList = nullptr;
    EngineLanguageCount = 0;
    ReleasePlatformLangCached();
    EngineHiiHandle = nullptr;
  }

  // A one-of of 16-bit values at VarOffset with prompt 1, help 2 and one
  // option of its own.
  void MakeOneOf(uint16_t VarOffset, bool WithOption = true) {
    // The 0x80 in the length byte is the scope bit, without which StartOptions refuses the
    // question. VarOffset sits in bytes 10 and 11, low byte first.
    Question_ = {0x05, 0x80 | 19, 1, 0, 2, 0, 0x10, 0, 3, 0, (uint8_t)VarOffset, (uint8_t)(VarOffset >> 8), 0x01,
                 0,    0,         0xFF, 0xFF, 1, 0};
    // Serves as the template: type 1 and the two-byte value width carry over to each option built,
    // while text 3, flags 0x10 and value 0x1234 are overwritten.
    if (WithOption) Question_.insert(Question_.end(), {0x09, 8, 3, 0, 0x10, 1, 0x34, 0x12});
    Question_.insert(Question_.end(), {0x29, 0x02});
    Control_ = {};
    Control_.HiiHandle = (UINT64)(UINTN)Formset_;
    Control_.Type = (UINT16)ControlType::OneOf;
    // Set only after the last insert, as a growing vector may move its bytes.
    Control_.Opcode = (UINT64)(UINTN)Question_.data();
  }
  void ReleaseCopy() {
    const UINT8* op = ControlOpcode(&Control_);
    // An opcode pointer other than Question_'s own bytes means a builder made a pool copy. It is
    // unregistered while the memory still exists, then freed, and the control goes back to the
    // untouched question, ready for another build.
    if (op != nullptr && !Question_.empty() && op != Question_.data()) {
      IfrUnregisterExpressionBlock(op);
      PoolFree(const_cast<UINT8*>(op));
    }
    Control_.Opcode = (UINT64)(UINTN)Question_.data();
  }
  std::u16string Text(EFI_HII_HANDLE Handle, EFI_STRING_ID Id) {
    CHAR16* s = HiiFetchString(Handle, Id, u"en-US");
    std::u16string out;
    for (CHAR16* c = s; c != nullptr && *c != 0; c++) out += (char16_t)*c;
    PoolFree(s);
    return out;
  }
  std::vector<Option> Options(std::vector<EFI_STRING_ID>* Ids = nullptr) {
    std::vector<Option> out;
    const UINT8* op = ControlOpcode(&Control_);
    // Taken from the control, not from Formset_, because the language builder moves the control to
    // the engine's package.
    EFI_HII_HANDLE handle = (EFI_HII_HANDLE)(UINTN)Control_.HiiHandle;
    // The mask strips the scope bit from the length. The first step skips the question itself, and
    // the walk stops at the first opcode that is not an option, which must be a two-byte END.
    for (op += op[1] & 0x7F; op[0] == 0x09; op += op[1] & 0x7F) {
      EFI_STRING_ID id = (EFI_STRING_ID)(op[2] | op[3] << 8);
      if (Ids != nullptr) Ids->push_back(id);
      out.push_back({(uint16_t)(op[6] | op[7] << 8), op[4], Text(handle, id)});
    }
    EXPECT_EQ(op[0], 0x29);
    EXPECT_EQ(op[1], 0x02);
    return out;
  }
  BOOT_OPTION_RECORD Record(uint16_t Number, const char16_t* Description, uint32_t Attributes = LOAD_OPTION_ACTIVE) {
    BOOT_OPTION_RECORD r = {};
    r.OptionNumber = Number;
    r.Attributes = Attributes;
    r.Description = (CHAR16*)Description;
    return r;
  }
};

TEST_F(OptionListsTest, BootOptionsListTheVisibleOnesAndDisabled) {
  Records_ = {Record(3, u"Disk A"), Record(7, u"Hidden", LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN),
              Record(1, u"Stick")};
  gBootOptions = Records_.data();
  gBootOptionCount = Records_.size();
  MakeOneOf(4);
  // Hidden records are skipped in the list but counted in the position: index 2 is "Stick", the
  // second option written, and it gets flag 0x11.
  BuildBootOptionList(&Control_, 2);  // the entry at record index 2
  EXPECT_EQ(Options(), (std::vector<Option>{{3, 0x01, u"Disk A"}, {1, 0x11, u"Stick"}, {0xFFF0, 0x01, u"Disabled"}}));
  EXPECT_EQ(Control_.HelpStringId, 2);
  EXPECT_NE(ControlOpcode(&Control_), Question_.data()) << "written into a private copy";
  // The question ends with its 8-byte option and 2-byte END, so ten bytes from the end is where
  // that option starts.
  EXPECT_EQ(Question_[Question_.size() - 10], 0x09) << "the question itself is left as it was";
}

TEST_F(OptionListsTest, TheNameCacheReusesIdsUntilAValueChanged) {
  Records_ = {Record(3, u"Disk A"), Record(1, u"Stick")};
  gBootOptions = Records_.data();
  gBootOptionCount = Records_.size();
  MakeOneOf(0);
  std::vector<EFI_STRING_ID> first, second, renamed, changed;
  BuildBootOptionList(&Control_, 0);
  Options(&first);
  ReleaseCopy();
  BuildBootOptionList(&Control_, 1);
  Options(&second);
  // Only the two record names are compared; the "Disabled" string is added anew by each build and
  // has no cache slot.
  EXPECT_EQ(first[0], second[0]);
  EXPECT_EQ(first[1], second[1]);
  // A renamed option keeps its id with the new text.
  Records_[1].Description = (CHAR16*)u"Stick 2";
  ReleaseCopy();
  BuildBootOptionList(&Control_, 1);
  EXPECT_EQ(Options(&renamed)[1].Text, u"Stick 2");
  EXPECT_EQ(renamed[1], first[1]);
  // While a setup value changed, the cache is bypassed.
  gValuesChanged = TRUE;
  ReleaseCopy();
  BuildBootOptionList(&Control_, 1);
  Options(&changed);
  EXPECT_NE(changed[0], first[0]);
  gValuesChanged = FALSE;
}

TEST_F(OptionListsTest, AQuestionWithoutAnOptionOfItsOwnIsLeftAlone) {
  Records_ = {Record(3, u"Disk A")};
  gBootOptions = Records_.data();
  gBootOptionCount = 1;
  // With no option, the END follows the question directly, so StartOptions gives up before a copy
  // is made and the pointer stays the same.
  MakeOneOf(0, /*WithOption=*/false);
  BuildBootOptionList(&Control_, 0);
  EXPECT_EQ(ControlOpcode(&Control_), Question_.data());
}

TEST_F(OptionListsTest, LegacyMembersAddressTheirGroupInsideTheOrder) {
  BOOT_OPTION_RECORD group = Record(5, u"Hard disks");
  // The options take their values from the BBS index in the first field, not from the place in the
  // array: position 1 marks the member with value 1 only because "USB 1" has that index.
  LEGACY_GROUP_MEMBER members[3] = {{4, u"SATA 2"}, {1, u"USB 1"}, {9, u"Mac"}};
  group.LegacyGroupOffset = 14;
  group.LegacyMemberCount = 3;
  group.LegacyMembers = members;
  gCurrentLegacyGroup = &group;
  MakeOneOf(2);  // the second entry
  BuildLegacyMemberOptionList(&Control_, 1);
  EXPECT_EQ(Options(), (std::vector<Option>{
                           {4, 0x01, u"SATA 2"}, {1, 0x11, u"USB 1"}, {9, 0x01, u"Mac"}, {0xFFF0, 0x01, u"Disabled"}}));
  // The offset is moved in the private copy only: 2 for the entry, 14 for the group's offset and 6
  // for its head make 22.
  EXPECT_EQ(ControlVarOffset(&Control_), 2 + 14 + 6) << "past the group's type and length";
  gCurrentLegacyGroup = nullptr;
  ReleaseCopy();
  BuildLegacyMemberOptionList(&Control_, 0);
  EXPECT_EQ(ControlOpcode(&Control_), Question_.data()) << "no group, no list";
}

TEST_F(OptionListsTest, LanguagesAreValuedByIndexAndTheQuestionMovesToTheEngine) {
  LANGUAGE_ENTRY two[2] = {Language_, {}};
  two[1].AsciiCode = const_cast<CHAR8*>("fr-FR");
  two[1].WideCode = const_cast<CHAR16*>(u"fr-FR");
  two[1].DisplayName = const_cast<CHAR16*>(u"Francais");
  // An id of 0 means no string is stored yet; the builder writes the id it gets back into the
  // entry.
  two[1].NameId = 0;
  EngineLanguageList = two;
  EngineLanguageCount = 2;
  MakeOneOf(0);
  BuildLanguageOptionList(&Control_);
  EXPECT_EQ((EFI_HII_HANDLE)(UINTN)Control_.HiiHandle, EngineHiiHandle);
  std::vector<Option> options = Options();
  // Two languages give exactly two options: this list has no "Disabled" and marks no default.
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0], (Option{0, 0x01, u"English"}));
  EXPECT_EQ(options[1], (Option{1, 0x01, u"Francais"}));
  EXPECT_NE(two[1].NameId, 0) << "the entry keeps the id its name was stored under";
  // The builder adds both texts to the engine's package and patches the new ids into the copied
  // opcode, so they are looked up there and not in the formset.
  EXPECT_EQ(Text(EngineHiiHandle, Control_.PromptStringId), u"Boot Option #1");
  EXPECT_EQ(Text(EngineHiiHandle, Control_.HelpStringId), u"Pick one");
  // The array is local to this test, so the global goes back to the fixture's entry before the
  // array is gone.
  EngineLanguageList = &Language_;
  EngineLanguageCount = 1;
}

}  // namespace
