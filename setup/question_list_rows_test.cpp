// List-type questions over a formset compiled when the test runs: a
// BootOrder list becomes one row per entry in order, each one-of editing
// its own 16-bit slot, hidden boot options give no row and the numbers stay
// consecutive; a driver form list points its REFs at the driver pages and
// makes the list's page their parent; a page whose list grew or shrank is
// rebuilt in place; rows are pointed at new records after a reload; and the
// page timer counts down and refreshes the rows.
#include "setup/question_list_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/boot/option_lists.h"
#include "engine/core/boot_option_record.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/forms/control_condition.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/testing/ifr_test_support.h"
#include "engine/forms/variable_slice.h"
#include "gui/widgets/page_container.h"
#include "setup/menu_actions.h"
#include "setup/message_box.h"
#include "setup/question_rows.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_placeholders.h"
#include "setup/setup_widget_event.h"
#include "setup/testing/list_rows_support.h"
#include "setup/testing/page_rows_support.h"

namespace ifrtest {
namespace {

// Each variable GUID is spelled in up to three forms that must stay equal: plain text for the
// database description and its special records, the braced form for the compiled formset, and an
// EFI_GUID for the tests' own variable writes. A digit changed in one form leaves the question,
// the record and the stored value naming different variables.
constexpr const char* kCountGuid = "6F4B8D21-3C5A-4E97-B1D0-2A8C9E7F1B34";
constexpr const char* kCountGuidVfr = "{0x6F4B8D21, 0x3C5A, 0x4E97, {0xB1, 0xD0, 0x2A, 0x8C, 0x9E, 0x7F, 0x1B, 0x34}}";
constexpr const char* kFormsGuid = "9A1C3E55-7D20-4B6F-8E41-C5D7F9A2B063";
constexpr const char* kFormsGuidVfr = "{0x9A1C3E55, 0x7D20, 0x4B6F, {0x8E, 0x41, 0xC5, 0xD7, 0xF9, 0xA2, 0xB0, 0x63}}";
constexpr const char* kGlobalVfr = "{0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}}";
constexpr const char* kMenuGuid = "2D5E7F90-1A3B-4C6D-8E9F-0A1B2C3D4E5F";
constexpr const char* kMenuGuidVfr = "{0x2D5E7F90, 0x1A3B, 0x4C6D, {0x8E, 0x9F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}}";
constexpr const char* kDeviceGuid = "4C2A6E81-5B3D-4F70-9A1E-3D5F7B9C1E20";
constexpr const char* kDeviceGuidVfr = "{0x4C2A6E81, 0x5B3D, 0x4F70, {0x9A, 0x1E, 0x3D, 0x5F, 0x7B, 0x9C, 0x1E, 0x20}}";
constexpr EFI_GUID kDeviceEfiGuid = {0x4C2A6E81, 0x5B3D, 0x4F70, {0x9A, 0x1E, 0x3D, 0x5F, 0x7B, 0x9C, 0x1E, 0x20}};
constexpr EFI_GUID kCountEfiGuid = {0x6F4B8D21, 0x3C5A, 0x4E97, {0xB1, 0xD0, 0x2A, 0x8C, 0x9E, 0x7F, 0x1B, 0x34}};
constexpr EFI_GUID kFormsEfiGuid = {0x9A1C3E55, 0x7D20, 0x4B6F, {0x8E, 0x41, 0xC5, 0xD7, 0xF9, 0xA2, 0xB0, 0x63}};
// Indexes of the variables in the description that Load writes. The tests pass them to the slice
// calls, so they must agree with the keys listed there; Data (27), MenuKey (28) and
// BootDeviceCount (12) are used as plain numbers.
constexpr UINTN kBootOrder = 7;
constexpr UINTN kBootOptionCount = 11;
constexpr UINTN kDriverFormCount = 26;

// Form 1: a text, the BootOrder list (one-of "Boot Option #%d" whose
// condition names the boot option count), the driver form list (a REF
// whose condition names the driver form count), a numeric; forms 2 and 3
// are the driver forms.
std::string ListSource() {
  // Form 1 first declares the four counts as questions under suppressif TRUE, so that the ideqval
  // conditions further down have questions to compare. A comparison with 0xFFFF marks a list-type
  // question; the two MenuKey comparisons hold ordinary ids. The order of the REFs matters: driver
  // forms, boot devices, then the two menu actions, and the tests pick them by that position.
  // Entry[8] bounds the boot lists that the one-of can address.
  return std::string("typedef struct { UINT16 Count; } COUNT;\n"
                     "typedef struct { UINT16 Entry[8]; } ORDER;\n"
                     "typedef struct { UINT8 Level; UINT8 Flag; } DATA;\n"
                     "formset guid = ") + kFormsetGuidText + ", title = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H),\n"
         "  efivarstore COUNT, varid = 2, attribute = 0x3, name = BootOptionCount, guid = " + kCountGuidVfr + ";\n"
         "  efivarstore ORDER, varid = 3, attribute = 0x7, name = BootOrder, guid = " + kGlobalVfr + ";\n"
         "  efivarstore COUNT, varid = 4, attribute = 0x3, name = DriverFormCount, guid = " + kFormsGuidVfr + ";\n"
         "  efivarstore DATA, varid = 5, attribute = 0x3, name = Data, guid = " + kFormsetGuidText + ";\n"
         "  efivarstore COUNT, varid = 6, attribute = 0x3, name = MenuKey, guid = " + kMenuGuidVfr + ";\n"
         "  efivarstore COUNT, varid = 7, attribute = 0x3, name = BootDeviceCount, guid = " + kDeviceGuidVfr + ";\n"
         "  form formid = 1, title = STRING_TOKEN(STR_T);\n"
         "    suppressif TRUE;\n"
         "      numeric varid = BootOptionCount.Count, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H),\n"
         "        flags = NUMERIC_SIZE_2, minimum = 0, maximum = 100, endnumeric;\n"
         "      numeric varid = DriverFormCount.Count, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H),\n"
         "        flags = NUMERIC_SIZE_2, minimum = 0, maximum = 100, endnumeric;\n"
         "      numeric varid = MenuKey.Count, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H),\n"
         "        flags = NUMERIC_SIZE_2, minimum = 0, maximum = 100, endnumeric;\n"
         "      numeric varid = BootDeviceCount.Count, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H),\n"
         "        flags = NUMERIC_SIZE_2, minimum = 0, maximum = 100, endnumeric;\n"
         "    endif;\n"
         "    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_BEFORE);\n"
         "    suppressif ideqval BootOptionCount.Count == 0xFFFF;\n"
         "      oneof varid = BootOrder.Entry[0], prompt = STRING_TOKEN(STR_BOOT), help = STRING_TOKEN(STR_H),\n"
         "        flags = NUMERIC_SIZE_2,\n"
         "        option text = STRING_TOKEN(STR_T), value = 0, flags = DEFAULT;\n"
         "        option text = STRING_TOKEN(STR_H), value = 1, flags = 0;\n"
         "      endoneof;\n"
         "    endif;\n"
         "    suppressif ideqval DriverFormCount.Count == 0xFFFF;\n"
         "      goto 2, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H);\n"
         "    endif;\n"
         "    suppressif ideqval BootDeviceCount.Count == 0xFFFF;\n"
         "      goto 1, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H);\n"
         "    endif;\n"
         "    checkbox varid = Data.Flag, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H), endcheckbox;\n"
         "    suppressif ideqval MenuKey.Count == 1;\n"
         "      goto 1, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H);\n"
         "    endif;\n"
         "    suppressif ideqval MenuKey.Count == 0x50;\n"
         "      goto 1, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H);\n"
         "    endif;\n"
         "    numeric varid = Data.Level, prompt = STRING_TOKEN(STR_AFTER), help = STRING_TOKEN(STR_H),\n"
         "      minimum = 0, maximum = 9, endnumeric;\n"
         "  endform;\n"
         "  form formid = 2, title = STRING_TOKEN(STR_DRIVER_A);\n"
         "    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_T);\n"
         "  endform;\n"
         "  form formid = 3, title = STRING_TOKEN(STR_DRIVER_B);\n"
         "    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_T);\n"
         "  endform;\n"
         "endformset;\n";
}

// STR_BOOT carries the %d that the row number replaces. The REFs are compiled with the prompt "T",
// so a device name or driver title seen in a test can only have been put there at run time.
constexpr const char* kListStrings =
    "#langdef en-US \"English\"\n"
    "#string STR_T #language en-US \"T\"\n#string STR_H #language en-US \"Formset help\"\n"
    "#string STR_BEFORE #language en-US \"Before\"\n#string STR_AFTER #language en-US \"After\"\n"
    "#string STR_BOOT #language en-US \"Boot Option #%d\"\n"
    "#string STR_DRIVER_A #language en-US \"Driver A\"\n#string STR_DRIVER_B #language en-US \"Driver B\"\n";

// Shared set-up for the list tests. Load must come first, because PageOf finds pages through the
// Handle it stores; counts and boot options are set next, and BuildPage then makes the rows from
// them. The page and list nodes are members rather than allocated nodes, so a test that builds
// several pages has to free the rows and clear these nodes itself between builds.
class ListRows : public PublishingTest {
 protected:
  void SetUp() override {
    PublishingTest::SetUp();
    setuptest::UseEnglishOnly(&Language);
    // Starts with the page transition finished, since questions that refresh through their driver
    // are held back until then.
    gPageTransitionDone = 1;
    PageNode = {};
    List = {};
    PageItem = {};
    ListItem = {};
  }
  void TearDown() override {
    // Rows go first because their items still point at the entry copies that the next call frees.
    FreeRows();
    ReleaseExpandedControls();
    FreeOptionStringCaches();
    // gBootOptions points into the Options member, which dies with the fixture, so the global is
    // cleared before another test can read it.
    gBootOptions = nullptr;
    gBootOptionCount = 0;
    EngineLanguageList = nullptr;
    EngineLanguageCount = 0;
    PublishingTest::TearDown();
  }

  // The database (BootOrder 7, the boot option count 11, the driver form
  // count 26 with their special records), the formset and its values.
  void Load(uint16_t BootEntries, uint16_t DriverForms) {
    // The keys are the variable indexes used throughout the tests, and the names and GUIDs repeat
    // those of the efivarstores in ListSource. BootOrder is listed with size 0 because its length
    // depends on the number of entries a test writes.
    std::string Lines = formstest::VariableLines(
        30, 4,
        {{kBootOrder, "name=BootOrder guid=8BE4DF61-93CA-11D2-AA0D-00E098032B8C size=0 attributes=nv|bs|rt"},
         {kBootOptionCount, std::string("name=BootOptionCount guid=") + kCountGuid + " size=2 attributes=nv|bs"},
         {kDriverFormCount, std::string("name=DriverFormCount guid=") + kFormsGuid + " size=2 attributes=nv|bs"},
         {27, std::string("name=Data guid=") + kFormsetGuidTextPlain + " size=2 attributes=nv|bs"},
         {28, std::string("name=MenuKey guid=") + kMenuGuid + " size=2 attributes=nv|bs"},
         {12, std::string("name=BootDeviceCount guid=") + kDeviceGuid + " size=2 attributes=nv|bs"}});
    // The GUID ties each special record to the variable that a condition compares. Kind 1 is
    // kSpecialBootDevices and serves both the one-of list and the boot device REFs, kind 14 is
    // kSpecialDriverForms and kind 2 is kSpecialMenuAction.
    std::string Specials = std::string("special 0 guid=") + kCountGuid + " kind=1\n" + "special 1 guid=" + kFormsGuid +
                           " kind=14\n" + "special 2 guid=" + kMenuGuid + " flags=1 kind=2\n" + "special 3 guid=" + kDeviceGuid + " kind=1\n";
    ASSERT_EQ(LoadDescription(formstest::Description(Lines, "page 0 class=0\n" + Specials)), EFI_SUCCESS);
    SetVar(u"PlatformLang", formstest::kGlobalGuid, Bytes{'e', 'n', '-', 'U', 'S', 0});
    RefreshPlatformLangCache();
    // The counts go to NVRAM here because the cache of current values is filled further down by
    // LoadVariableCache, which reads them from there.
    SetCounts(BootEntries, DriverForms, /*InCache=*/false);
    ASSERT_EQ(HiiLocateProtocols(), EFI_SUCCESS);
    Handle = setuptest::PublishCompiledFormset(Db(), ListSource(), kListStrings);
    ASSERT_NE(Handle, nullptr);
    ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    // Confirms that the description put BootOrder at the index the tests use; with another index
    // the later slice writes would change a different variable.
    ASSERT_EQ(GetVariableRecord(kBootOrder)->Name, std::u16string(u"BootOrder"));
    // Forms 2 and 3 are driver forms, form 1 is not.
    PageOf(1)->Flags &= ~PAGE_FLAG_ADDED_TOP;
    for (UINT16 Form : {UINT16(2), UINT16(3)}) {
      PAGE_RECORD* Driver = PageOf(Form);
      ASSERT_NE(Driver, nullptr);
      Driver->Flags |= PAGE_FLAG_ADDED_TOP;
    }
  }
  // The counts and a BootOrder of that many entries, in NVRAM or in the
  // current values.
  void SetCounts(uint16_t BootEntries, uint16_t DriverForms, bool InCache) {
    // BootOrder is built as little-endian 16-bit option numbers counting from 1, matching the
    // numbers given by BootOptions: three entries become the bytes 1 0 2 0 3 0.
    Bytes Order;
    for (uint16_t I = 0; I < BootEntries; I++) Order.insert(Order.end(), {uint8_t(I + 1), 0});
    if (!InCache) {
      SetVar(u"BootOptionCount", kCountEfiGuid, formstest::U16s({BootEntries}));
      SetVar(u"DriverFormCount", kFormsEfiGuid, formstest::U16s({DriverForms}));
      // With no entries BootOrder is not written and keeps its earlier value. The zero count alone
      // has to make the list empty.
      if (!Order.empty()) SetVar(u"BootOrder", formstest::kGlobalGuid, Order);
      return;
    }
    // Changes the current values after Load, which is how a test lets a list grow or shrink
    // without loading the formset again.
    ASSERT_EQ(WriteVariableSlice(kBootOptionCount, 0, 2, &BootEntries), EFI_SUCCESS);
    ASSERT_EQ(WriteVariableSlice(kDriverFormCount, 0, 2, &DriverForms), EFI_SUCCESS);
    if (!Order.empty()) ASSERT_EQ(AccessVariableSlice(TRUE, gCurrentValues, kBootOrder, 0, Order.size(), Order.data()),
                                  EFI_SUCCESS);
  }
  PAGE_RECORD* PageOf(UINT16 Form) const { return setuptest::FormPageOf(Handle, Form); }
  // The n-th control of Type on form 1.
  CONTROL_RECORD* ControlOf(ControlType Type, size_t N = 0) const {
    PAGE_RECORD* Page = PageOf(1);
    UINTN Count = 0;
    EXPECT_EQ(GetPageControlCount(Page->PageId, &Count), EFI_SUCCESS);
    for (UINTN I = 0; I < Count; I++) {
      CONTROL_RECORD* C = nullptr;
      // N is decremented only once the type has matched, so it counts controls of that type alone.
      // For Goto with N = 1 the driver list takes N to 0 and the boot device list is returned.
      if (!EFI_ERROR(GetPageControl(Page->PageId, I, &C)) && ControlTypeOf(C) == Type && N-- == 0) return C;
    }
    ADD_FAILURE() << "no control of type " << static_cast<int>(Type);
    return nullptr;
  }
  // Boot options 1..Count (the hidden ones flagged).
  void BootOptions(UINTN Count, std::vector<UINTN> Hidden) {
    // Refilling the vector can move its storage, so the global pointer is set again at the end;
    // nothing may resize Options while the engine uses it.
    Options.assign(Count, BOOT_OPTION_RECORD{});
    for (UINTN I = 0; I < Count; I++) {
      Options[I].OptionNumber = static_cast<UINT16>(I + 1);
      Options[I].Attributes = LOAD_OPTION_ACTIVE;
    }
    // Hidden holds zero-based record indexes, not option numbers: hiding index 2 hides the option
    // numbered 3.
    for (UINTN I : Hidden) Options[I].Attributes |= LOAD_OPTION_HIDDEN;
    gBootOptions = Options.data();
    gBootOptionCount = Count;
  }

  // The page node of form 1 with its question list: one row per control as
  // a form page would have them, list-type questions expanded.
  void BuildPage() {
    // PageId and FormId are copied from the record because RebindPageQuestions compares them and
    // leaves a node built for another page or form alone.
    PAGE_RECORD* Record = PageOf(1);
    PageNode.Item = &PageItem;
    PageItem.Origin = kItemOriginEngine;
    PageItem.PageId = Record->PageId;
    PageItem.FormId = Record->FormId;
    PageItem.Data = Record;
    ListItem.Origin = kItemOriginEngine;
    ListItem.ItemKind = kItemQuestionList;
    List.Item = &ListItem;
    // List must be unlinked at this point. A second build without first clearing both nodes would
    // append a node that still carries its old links.
    SetupNodeAppendChild(&PageNode, &List);
    // A fatal assertion inside a helper only returns from that helper; the macro makes BuildPage
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(setuptest::BuildPageRows(&List, Record, true));
  }
  // Takes a snapshot of the row pointers in list order. Pointers to rows that a rebuild replaces
  // must not be followed afterwards, though the vector's size and the rows that stay remain
  // usable.
  std::vector<SETUP_NODE*> Rows() const {
    std::vector<SETUP_NODE*> Out;
    for (SETUP_NODE* Row = List.FirstChild; Row != nullptr; Row = Row->Next) Out.push_back(Row);
    return Out;
  }
  static CONTROL_RECORD* RowControl(SETUP_NODE* Row) { return SetupItemControl(Row->Item); }
  std::u16string Prompt(SETUP_NODE* Row) const {
    CONTROL_RECORD* C = RowControl(Row);
    UINT16 Id = ControlTypeOf(C) == ControlType::Text ? QuestionRead16(ControlOpcode(C), 2)
                                                      : QuestionPromptToken(ControlOpcode(C));
    CHAR16* Text = HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(C->HiiHandle)), Id, nullptr);
    std::u16string Out = Text != nullptr ? std::u16string(Text) : u"<none>";
    PoolFree(Text);
    return Out;
  }
  // The rows whose control is an entry copy.
  std::vector<SETUP_NODE*> EntryRows(ControlType Type, const CONTROL_RECORD* Of = nullptr) const {
    // Of narrows the result to the copies of one question. The type alone is not enough for REFs,
    // since the driver forms and the boot devices are both Goto lists.
    std::vector<SETUP_NODE*> Out;
    for (SETUP_NODE* Row : Rows()) {
      CONTROL_RECORD* C = RowControl(Row);
      if (IsExpandedControl(C) && ControlTypeOf(C) == Type && (Of == nullptr || ExpandedControlSource(C) == Of))
        Out.push_back(Row);
    }
    return Out;
  }
  // The n-th REF of form 1.
  CONTROL_RECORD* RefOf(size_t N) const { return ControlOf(ControlType::Goto, N); }
  void FreeRows() { setuptest::FreeListRows(&List); }

  // The same GUID as kFormsetGuidText, in the plain form that the database description takes.
  static constexpr const char* kFormsetGuidTextPlain = "01020304-0506-0708-090A-0B0C0D0E0F10";
  EFI_HII_HANDLE Handle = nullptr;
  LANGUAGE_ENTRY Language = {};
  // Backing store of gBootOptions; it has to outlive each use of that global.
  std::vector<BOOT_OPTION_RECORD> Options;
  SETUP_NODE PageNode = {};
  SETUP_NODE List = {};
  SETUP_NODE_ITEM PageItem = {};
  SETUP_NODE_ITEM ListItem = {};
};

// Hiding an option shortens the list at its end and leaves no gap. With record 2 of 5 hidden the
// rows edit offsets 0, 2, 4 and 6, not 0, 2, 6 and 8, and are numbered 1 to 4.
TEST_F(ListRows, ABootOrderGivesOneRowPerVisibleOptionInOrder) {
  struct Case {
    uint16_t Entries;
    std::vector<UINTN> Hidden;
    std::vector<UINT16> Offsets;  // of the rows, in order
  } Cases[] = {
      {5, {}, {0, 2, 4, 6, 8}},
      {5, {2}, {0, 2, 4, 6}},
      {5, {0, 4}, {0, 2, 4}},
      {1, {}, {0}},
      {0, {}, {}},
  };
  Load(5, 0);
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Entries << " entries, " << C.Hidden.size() << " hidden");
    // The formset is loaded once, so each case changes just the cached count and order before
    // building its own page.
    SetCounts(C.Entries, 0, /*InCache=*/true);
    BootOptions(C.Entries, C.Hidden);
    BuildPage();
    std::vector<SETUP_NODE*> Entries = EntryRows(ControlType::OneOf);
    ASSERT_EQ(Entries.size(), C.Offsets.size());
    for (size_t I = 0; I < Entries.size(); I++) {
      CONTROL_RECORD* Copy = RowControl(Entries[I]);
      // The offset is twice the entry's position because the order holds 16-bit elements: the
      // third row has position 2 and edits offset 4.
      EXPECT_EQ(ControlVarOffset(Copy), C.Offsets[I]) << "entry " << I << " edits its own 16-bit slot";
      EXPECT_EQ(Prompt(Entries[I]), u"Boot Option #" + std::u16string(1, char16_t(u'1' + I)))
          << "the numbers stay consecutive";
      EXPECT_EQ(ControlConditionValue(Copy, nullptr), C.Offsets[I] / 2) << "the entry's position";
      EXPECT_EQ(ExpandedControlSource(Copy), ControlOf(ControlType::OneOf));
      // A row's first child is the prompt node and the next one the value node. The value must
      // hold the copy, or an edit would go to the slot of the page's own question.
      EXPECT_EQ(Entries[I]->FirstChild->Next->Item->Data, Copy) << "the value node edits the copy";
      if (I > 0) EXPECT_EQ(Entries[I - 1]->Next, Entries[I]) << "the entries stand together";
    }
    // Each entry's options are built: the visible options by number, the
    // one of the entry's record index marked, then "Disabled".
    for (size_t I = 0; I < Entries.size(); I++) {
      const UINT8* Op = ControlOpcode(RowControl(Entries[I]));
      std::vector<std::pair<UINT16, UINT8>> Options;
      // Walks the opcodes after the one-of by their lengths; the top bit of the length byte is the
      // scope flag, hence the 0x7F mask. In an IFR one-of option (0x09) byte 4 holds the flags and
      // bytes 6 and 7 the 16-bit value.
      for (Op += Op[1] & 0x7F; Op[0] == 0x09; Op += Op[1] & 0x7F) Options.push_back({UINT16(Op[6] | Op[7] << 8), Op[4]});
      EXPECT_EQ(Op[0], 0x29) << "the list ends with END";
      std::vector<std::pair<UINT16, UINT8>> Want;
      for (UINTN R = 0; R < C.Entries; R++) {
        if (std::find(C.Hidden.begin(), C.Hidden.end(), R) != C.Hidden.end()) continue;
        // The default flag 0x10 goes to the option whose record index equals the entry's position.
        // With record 2 hidden, the fourth row (offset 6, position 3) marks option 4, while the
        // third row (position 2) marks none, because its record is not offered.
        Want.push_back({UINT16(R + 1), UINT8(R == C.Offsets[I] / 2 ? 0x11 : 0x01)});
      }
      // The closing "Disabled" option stores the next free option number, a value that no listed
      // boot option uses.
      Want.push_back({gNextFreeBootOptionNumber, 0x01});
      EXPECT_EQ(Options, Want) << "entry " << I;
    }
    // The expansion must work on copies alone. If it wrote a position into the page's own record,
    // the condition would no longer read 0xFFFF and the next build would not see a list.
    EXPECT_EQ(ControlConditionValue(ControlOf(ControlType::OneOf), nullptr), kListControlCondition)
        << "the page's own record is left as it was";
    if (!Entries.empty()) EXPECT_EQ(Prompt(Entries.front()->Prev), u"Before");
    EXPECT_EQ(Prompt(Rows().back()), u"After");
    // The rows are freed before the copies they point at, and both nodes are then cleared so that
    // the next BuildPage links them afresh.
    FreeRows();
    ReleaseExpandedControls();
    PageNode = {};
    List = {};
  }
}

TEST_F(ListRows, ADriverFormListPointsItsRefsAtTheDriverPagesUnderTheListsPage) {
  // Two driver forms and no boot entries; BootDeviceCount is not stored either, so the Goto
  // entries found below all come from the driver list.
  Load(0, 2);
  BuildPage();
  std::vector<SETUP_NODE*> Refs = EntryRows(ControlType::Goto);
  ASSERT_EQ(Refs.size(), 2u);
  PAGE_RECORD* ListPage = PageOf(1);
  const UINT16 Forms[] = {2, 3};
  const char16_t* Titles[] = {u"Driver A", u"Driver B"};
  for (size_t I = 0; I < Refs.size(); I++) {
    SCOPED_TRACE(I);
    CONTROL_RECORD* Copy = RowControl(Refs[I]);
    PAGE_RECORD* Driver = PageOf(Forms[I]);
    // The compiled REF reads "goto 2" for both copies, so the second entry reaching form 3 shows
    // that the destination is set for each entry.
    EXPECT_EQ(Copy->DestinationPageId, Driver->PageId);
    EXPECT_EQ(Driver->ParentPageId, ListPage->PageId);
    EXPECT_EQ(Prompt(Refs[I]), Titles[I]);
    CHAR16* Help = HiiFetchString(Handle, QuestionHelpToken(ControlOpcode(Copy)), nullptr);
    ASSERT_NE(Help, nullptr);
    EXPECT_EQ(std::u16string(Help), u"Formset help");
    // The record keeps its own copy of the help token, which must follow the new token written
    // into the opcode.
    EXPECT_EQ(Copy->HelpStringId, QuestionHelpToken(ControlOpcode(Copy)));
    PoolFree(Help);
  }
  EXPECT_EQ(gDriverFormListPageId, ListPage->PageId);
}

TEST_F(ListRows, APageWhoseListChangedIsRebuiltInPlace) {
  // The cases cover growing, shrinking, a list that had no rows to mark its place, and a list that
  // loses all its rows.
  struct Case {
    uint16_t Before, After;
  } Cases[] = {{3, 5}, {5, 2}, {0, 2}, {2, 0}};
  Load(0, 1);
  // Five visible options are enough for the largest case and stay the same throughout, so the
  // number of rows follows the count variable and not the number of boot options.
  BootOptions(5, {});
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Before << " to " << C.After);
    SetCounts(C.Before, 1, /*InCache=*/true);
    BuildPage();
    // Just the size and the two end rows are used after the rebuild; rows of the lists in between
    // are replaced, so their old pointers are not followed.
    std::vector<SETUP_NODE*> Old = Rows();
    SETUP_NODE* First = Old.front();
    SETUP_NODE* Last = Old.back();
    SetCounts(C.After, 1, /*InCache=*/true);
    // Cleared so that the kDirtyRebuild checked below can only come from this call.
    PageNode.Dirty = kDirtyNone;
    RebuildPageControls(&PageNode, PageOf(1));
    std::vector<SETUP_NODE*> Entries = EntryRows(ControlType::OneOf);
    ASSERT_EQ(Entries.size(), C.After);
    for (size_t I = 0; I < Entries.size(); I++) {
      EXPECT_EQ(ControlVarOffset(RowControl(Entries[I])), 2 * I);
      EXPECT_EQ(Entries[I]->Parent, &List);
      EXPECT_EQ(Prompt(Entries[I]), u"Boot Option #" + std::u16string(1, char16_t(u'1' + I)));
    }
    if (!Entries.empty()) {
      EXPECT_EQ(Prompt(Entries.front()->Prev), u"Before") << "the entries stand where the list stood";
      // The driver list follows the boot list in the form, so its entry must come directly after
      // the last boot entry, even though both lists were rebuilt.
      EXPECT_TRUE(IsExpandedControl(RowControl(Entries.back()->Next))) << "then the driver list";
    }
    std::vector<SETUP_NODE*> Now = Rows();
    EXPECT_EQ(Now.front(), First) << "the rows around the list stay";
    EXPECT_EQ(Now.back(), Last);
    // Only the boot list changes the total: going from 3 to 5 entries adds two rows, and going
    // from 5 to 2 removes three.
    ASSERT_EQ(Now.size(), Old.size() - C.Before + C.After);
    EXPECT_EQ(EntryRows(ControlType::Goto).size(), 1u) << "the driver list is built again once";
    // Next was followed to collect the rows; this checks Prev against it, since a splice that
    // mended one direction alone would pass the checks above.
    for (size_t I = 1; I < Now.size(); I++) EXPECT_EQ(Now[I]->Prev, Now[I - 1]) << "linked both ways";
    EXPECT_EQ(Now.front()->Prev, nullptr);
    EXPECT_EQ(PageNode.Dirty, kDirtyRebuild);
    EXPECT_TRUE(gRestoreFocusAfterRebuild);
    FreeRows();
    ReleaseExpandedControls();
    PageNode = {};
    List = {};
  }
}

TEST_F(ListRows, AReloadPointsTheRowsAtTheNewRecordsWithoutRebuildingThem) {
  constexpr UINT8 kOldCopyMark = 0xA5;
  Load(3, 1);
  BootOptions(3, {});
  BuildPage();
  // Rows that still point at records of an earlier load.
  std::vector<SETUP_NODE*> Before = Rows();
  // Holds byte copies of the records that stand in for those of an earlier load. Growing the outer
  // vector moves the inner ones without moving their buffers, so the pointers stored in the row
  // items stay valid.
  std::vector<std::vector<uint8_t>> Stale;
  std::vector<CONTROL_RECORD*> OldCopies;
  for (SETUP_NODE* Row : Before) {
    CONTROL_RECORD* C = RowControl(Row);
    if (IsExpandedControl(C)) {
      // Marked, so that a new copy that the heap places where an old one
      // was still tells apart from it.
      C->Reserved1 = kOldCopyMark;
      // Kept just to show that the page has list entries. The rebind frees these copies, so the
      // pointers must not be followed after it.
      OldCopies.push_back(C);
      continue;
    }
    Stale.emplace_back(reinterpret_cast<uint8_t*>(C), reinterpret_cast<uint8_t*>(C) + ControlRecordSize(C));
    // Visits the row itself first and then its children; a row without children ends the loop at
    // once.
    for (SETUP_NODE* Part = Row; Part != nullptr; Part = Part == Row ? Row->FirstChild : Part->Next) {
      Part->Item->Data = Stale.back().data();
    }
  }
  ASSERT_FALSE(OldCopies.empty()) << "the page has list entries";
  // Level is the first byte of variable 27 and is the value the numeric row must show once it
  // reads through its new record.
  uint8_t Level = 7;
  ASSERT_EQ(WriteVariableSlice(27, 0, 1, &Level), EFI_SUCCESS);
  // The list grew meanwhile: only its three rows take its new copies.
  SetCounts(5, 1, /*InCache=*/true);
  // The row right after the boot entries. The list now has five entries but three rows, so a
  // rebind that took five rows would turn this one into a boot option.
  SETUP_NODE* DriverRow = EntryRows(ControlType::Goto).front();
  RebindPageQuestions(&PageNode, PageOf(1));
  EXPECT_EQ(EntryRows(ControlType::OneOf).size(), 3u);
  EXPECT_EQ(ExpandedControlSource(RowControl(DriverRow)), ControlOf(ControlType::Goto))
      << "the driver list's row stays one of its entries";
  std::vector<SETUP_NODE*> After = Rows();
  EXPECT_EQ(After, Before) << "the same rows";
  PAGE_RECORD* Record = PageOf(1);
  UINTN Count = 0;
  ASSERT_EQ(GetPageControlCount(Record->PageId, &Count), EFI_SUCCESS);
  std::vector<CONTROL_RECORD*> Plain;
  for (UINTN I = 0; I < Count; I++) {
    CONTROL_RECORD* C = nullptr;
    ASSERT_EQ(GetPageControl(Record->PageId, I, &C), EFI_SUCCESS);
    // List-type questions are left out because their rows hold copies. The remaining records, in
    // page order, should match the rows that hold no copy one for one.
    if (ControlConditionValue(C, nullptr) != kListControlCondition) Plain.push_back(C);
  }
  size_t PlainIndex = 0;
  for (SETUP_NODE* Row : After) {
    CONTROL_RECORD* C = RowControl(Row);
    // The prompt, the value and any further child have to move with the row; one left behind would
    // still point at an old record.
    for (SETUP_NODE* Child = Row->FirstChild; Child != nullptr; Child = Child->Next) EXPECT_EQ(Child->Item->Data, C);
    if (IsExpandedControl(C)) {
      EXPECT_NE(C->Reserved1, kOldCopyMark) << "a list entry gets a new copy";
      continue;
    }
    ASSERT_LT(PlainIndex, Plain.size());
    EXPECT_EQ(C, Plain[PlainIndex++]) << "a row takes the record of its position";
  }
  EXPECT_EQ(PageItem.Data, Record);
  EXPECT_EQ(ListItem.Data, Record);
  // The numeric row reads its value through the new record.
  SETUP_NODE* Numeric = After.back()->FirstChild->Next;
  VOID* Text = nullptr;
  UINT32 Length = 0;
  // For the numeric's value node the result is a buffer of raw value bytes, not characters, and
  // the caller frees it.
  SetupNodeComputeText(Numeric->Item, &Text, &Length);
  ASSERT_NE(Text, nullptr);
  ASSERT_GE(Length, 1u);
  EXPECT_EQ(static_cast<UINT8*>(Text)[0], 7) << "the numeric's value bytes";
  PoolFree(Text);
  // A node built for another form is left alone.
  PageItem.FormId = 9;
  // The page id still matches and only the form id differs, which is enough for the rebind to
  // leave the node alone.
  CONTROL_RECORD* Kept = RowControl(After.front());
  RebindPageQuestions(&PageNode, Record);
  EXPECT_EQ(RowControl(After.front()), Kept);
}

// The page timer: a countdown runs out, the question is read again and the
// countdown restarts; questions that refresh through their driver wait for
// the page transition.
TEST_F(ListRows, ThePageTimerCountsDownAndRefreshesTheRows) {
  Load(0, 0);
  BuildPage();
  // The last row is the "After" numeric, which edits Data.Level, the first byte of variable 27;
  // its value node carries the countdown.
  SETUP_NODE* Row = Rows().back();
  SETUP_NODE* Value = Row->FirstChild->Next;
  CONTROL_RECORD* Numeric = RowControl(Row);
  struct Case {
    UINT8 Countdown, Reload, RefreshCount;
    UINT8 Transition;
    std::vector<bool> Changed;  // per tick
    UINT8 After;                // the countdown after the ticks
  } Cases[] = {
      {2, 0, 30, 1, {false, true}, 3},  // from the refresh count / 10
      {1, 4, 30, 1, {true}, 4},         // from the reload value
      {3, 0, 30, 0, {false, false, true}, 3},
      {0, 0, 30, 1, {false, false}, 0},  // no countdown: never refreshed
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Countdown) << "/" << int(C.Reload));
    // Puts the refresh count into the record's flag bits and leaves the other flags alone. It
    // supplies the restart value when no reload value is set: 30 gives 3, whereas a reload value
    // of 4 takes precedence.
    Numeric->Flags = (Numeric->Flags & ~CONTROL_FLAG_REFRESH_MASK) | (UINT32(C.RefreshCount) << CONTROL_FLAG_REFRESH_SHIFT);
    Value->Item->RefreshCountdown = C.Countdown;
    Value->Item->RefreshReload = C.Reload;
    gPageTransitionDone = C.Transition;
    for (bool Expected : C.Changed) {
      uint8_t Level = 5;
      // Before each tick the cache is set to 5 and NVRAM to 6, so the value read back tells
      // whether this tick fetched the stored one. From a countdown of 2 the first tick leaves 5,
      // and the second reads 6 and restarts at 3.
      ASSERT_EQ(AccessVariableSlice(TRUE, gCurrentValues, 27, 0, 1, &Level), EFI_SUCCESS);
      SetVar(u"Data", kFormsetGuid, Bytes{6});
      BOOLEAN Changed = FALSE;
      RefreshNodeStates(&PageNode, &Changed);
      EXPECT_EQ(Changed != FALSE, Expected);
      uint8_t Now = 0;
      ASSERT_EQ(ReadVariableSlice(27, 0, 1, &Now, FALSE), EFI_SUCCESS);
      EXPECT_EQ(Now, Expected ? 6 : 5) << "the stored value is read again when the countdown runs out";
    }
    EXPECT_EQ(Value->Item->RefreshCountdown, C.After);
  }
  SETUP_NODE* Box = nullptr;
  for (SETUP_NODE* R : Rows())
    if (ControlTypeOf(RowControl(R)) == ControlType::CheckBox) Box = R->FirstChild->Next;
  ASSERT_NE(Box, nullptr);
  // Unlike the numeric above, which refreshes even with the transition pending, the checkbox
  // reports a change only once it is done. The countdown starts at 1 so that a single pass runs it
  // out, and it is set again for each value.
  for (UINT8 Transition : {UINT8(0), UINT8(1)}) {
    SCOPED_TRACE(int(Transition));
    gPageTransitionDone = Transition;
    Box->Item->RefreshCountdown = 1;
    Box->Item->RefreshReload = 2;
    Box->Dirty = kDirtyNone;
    BOOLEAN Changed = FALSE;
    RefreshNodeStates(&PageNode, &Changed);
    EXPECT_EQ(Changed != FALSE, Transition == 1) << "the refresh waits for the page transition";
    EXPECT_EQ(Box->Item->RefreshCountdown, 2) << "the countdown restarts in either case";
  }
}

// An exit-page REF whose condition names a menu-action record runs the
// action of the id it compares with; any other special REF goes on to the
// other special actions.
TEST_F(ListRows, AnExitPageRefRunsTheMenuActionItNames) {
  Load(0, 1);
  // The confirmation box writes its action code into a row of the message page, so that page has
  // to exist before MessageBoxRow is asked for it.
  ASSERT_EQ(BuildMessageBoxPage(), EFI_SUCCESS);
  std::vector<CONTROL_RECORD*> Refs;
  PAGE_RECORD* Page = PageOf(1);
  UINTN Count = 0;
  ASSERT_EQ(GetPageControlCount(Page->PageId, &Count), EFI_SUCCESS);
  for (UINTN I = 0; I < Count; I++) {
    CONTROL_RECORD* C = nullptr;
    ASSERT_EQ(GetPageControl(Page->PageId, I, &C), EFI_SUCCESS);
    if (ControlTypeOf(C) == ControlType::Goto) Refs.push_back(C);
  }
  ASSERT_EQ(Refs.size(), 4u);  // the driver list, the boot devices, Save & Exit, an id of no row
  // Drops the boot device list, leaving the driver list at 0, the REF comparing MenuKey with 1 at
  // 1, and the one comparing it with 0x50 at 2.
  Refs.erase(Refs.begin() + 1);
  SETUP_NODE_ITEM Item = {};
  Item.Origin = kItemOriginEngine;
  SETUP_ROW_PAYLOAD* Ok = static_cast<SETUP_ROW_PAYLOAD*>(MessageBoxRow(kMessageRowOk)->Item->Data);
  // Zeroed before the calls so that a code found afterwards was set by the action just run and not
  // left over from an earlier one.
  Ok->ActionCode = 0;
  Item.Data = Refs[1];
  EXPECT_EQ(SetupNodeSpecialAction(Refs[1], &Item), 1);
  EXPECT_EQ(Ok->ActionCode, 1u) << "Save & Exit's confirmation";
  EXPECT_EQ(gLastShownPage, gMessagePage);
  Ok->ActionCode = 0;
  Item.Data = Refs[2];
  // The return value says that the REF was taken as a menu action, not that something ran: id 0x50
  // returns 1 and leaves the action code at 0.
  EXPECT_EQ(SetupNodeSpecialAction(Refs[2], &Item), 1) << "a menu action, though the table has no row for it";
  EXPECT_EQ(Ok->ActionCode, 0u);
  Item.Data = Refs[0];
  EXPECT_FALSE(RunControlMenuAction(Refs[0], &Item)) << "the driver list names no menu action";
  EXPECT_EQ(SetupNodeSpecialAction(Refs[0], &Item), 0) << "its kind has no action of its own";
  EXPECT_EQ(Ok->ActionCode, 0u) << "and shows no box";
  // The message page was built by this test and the fixture's own TearDown has no call for it, so
  // it is released here and the page globals are reset after it.
  ReleaseMessageBoxPage();
  SetupResetPageGlobals();
}

// A list of boot devices (kind 1 over the boot device count): one REF per
// device, named after it, in the order of the cached BootOrder.
TEST_F(ListRows, ABootDeviceListNamesItsDevicesInBootOrder) {
  Load(0, 0);
  BootOptions(4, {});
  CHAR16 Names[4][8] = {u"Disk A", u"Disk B", u"Disk C", u"Disk D"};
  for (UINTN I = 0; I < 4; I++) Options[I].Description = Names[I];
  // Option numbers are looked up in this order: 3, 1, 2 gives Disk C, Disk A, Disk B. Option 4 is
  // not in the order and the count is 3, so Disk D gets no row.
  Bytes Order = formstest::U16s({3, 1, 2});
  ASSERT_EQ(AccessVariableSlice(TRUE, gCurrentValues, kBootOrder, 0, Order.size(), Order.data()), EFI_SUCCESS);
  SetVar(u"BootDeviceCount", kDeviceEfiGuid, formstest::U16s({3}));
  // The count was stored after Load had filled the cache, so variable 12 must be read again or the
  // list would still be built from the old value.
  ASSERT_EQ(RefreshCachedVariable(12), EFI_SUCCESS);
  BuildPage();
  std::vector<SETUP_NODE*> Devices = EntryRows(ControlType::Goto, RefOf(1));
  ASSERT_EQ(Devices.size(), 3u);
  const char16_t* Expected[] = {u"Disk C", u"Disk A", u"Disk B"};
  for (size_t I = 0; I < Devices.size(); I++) {
    EXPECT_EQ(Prompt(Devices[I]), Expected[I]) << I;
    // The copy's condition holds the position in the list and not the option number: the first row
    // has 0 although it names option 3.
    EXPECT_EQ(ControlConditionValue(RowControl(Devices[I]), nullptr), I) << "the device's index";
  }
  EXPECT_TRUE(EntryRows(ControlType::Goto, RefOf(0)).empty()) << "no driver forms listed";
  // The descriptions point into the local Names array, so they are cleared before it goes out of
  // scope while gBootOptions still refers to these records.
  for (UINTN I = 0; I < 4; I++) Options[I].Description = nullptr;
}

}  // namespace
}  // namespace ifrtest
