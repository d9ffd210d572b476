// The driver-health lists of a setup page over the platform's RAID driver,
// which reports one controller and two member disks: a formset compiled
// when the test runs holds the two lists (a REF over the drivers, counted
// by "DrvHealthCount"; a REF over the controllers of the driver chosen,
// counted by "DrvHealthCtrlCnt"), and the database lists the two counts'
// GUIDs as special controls. The driver list follows the drivers that
// publish the protocol, a driver's row loads its controllers, and a
// controller's row acts on that controller; the rows built again show the
// states read after the action.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/devices/driver_health_device.h"
#include "engine/boot/driver_health.h"
#include "engine/boot/testing/recording_post_manager.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/testing/test_case_dir.h"
#include "engine/forms/control_condition.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/testing/ifr_test_support.h"
#include "gui/runtime/control/property_list.h"
#include "setup/form_help_line.h"
#include "setup/form_navigation.h"
#include "setup/form_page_records.h"
#include "setup/form_page_styles.h"
#include "setup/question_list_rows.h"
#include "setup/question_rows.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/setup_placeholders.h"
#include "setup/setup_widget_event.h"
#include "setup/style_table.h"
#include "setup/testing/list_rows_support.h"
#include "setup/testing/page_rows_support.h"

namespace ifrtest {
namespace {

using posttest::RecordingPostManager;

constexpr EFI_DRIVER_HEALTH_STATUS kHealthy = EfiDriverHealthStatusHealthy;
constexpr EFI_DRIVER_HEALTH_STATUS kRepair = EfiDriverHealthStatusRepairRequired;
constexpr EFI_DRIVER_HEALTH_STATUS kFailed = EfiDriverHealthStatusFailed;

constexpr const char* kDriversGuid = "46D6DBE6-FF16-40CA-AAF9-91AEDE060C4B";
constexpr const char* kControllersGuid = "58279C2D-FB19-466E-B42E-CD437016DC25";
constexpr UINT16 kDriversForm = 1;
constexpr UINT16 kControllersForm = 2;

// Form 1: the drivers' list, each row opening form 2; form 2: the
// controllers' list, each row opening its own page again.
std::string HealthSource() {
  return std::string("typedef struct { UINT16 Count; } DRIVERS;\n"
                     "typedef struct { UINT64 Count; } CONTROLLERS;\n"
                     "formset guid = ") +
         kFormsetGuidText +
         ", title = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H),\n"
         "  efivarstore DRIVERS, varid = 2, attribute = 0x2, name = DrvHealthCount,\n"
         "    guid = {0x46D6DBE6, 0xFF16, 0x40CA, {0xAA, 0xF9, 0x91, 0xAE, 0xDE, 0x06, 0x0C, 0x4B}};\n"
         "  efivarstore CONTROLLERS, varid = 3, attribute = 0x2, name = DrvHealthCtrlCnt,\n"
         "    guid = {0x58279C2D, 0xFB19, 0x466E, {0xB4, 0x2E, 0xCD, 0x43, 0x70, 0x16, 0xDC, 0x25}};\n"
         "  form formid = 1, title = STRING_TOKEN(STR_T);\n"
         "    suppressif TRUE;\n"
         "      numeric varid = DrvHealthCount.Count, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H),\n"
         "        flags = NUMERIC_SIZE_2, minimum = 0, maximum = 0xFFFF, endnumeric;\n"
         "    endif;\n"
         "    suppressif ideqval DrvHealthCount.Count == 0xFFFF;\n"
         "      goto 2, prompt = STRING_TOKEN(STR_DRIVER), help = STRING_TOKEN(STR_H);\n"
         "    endif;\n"
         "  endform;\n"
         "  form formid = 2, title = STRING_TOKEN(STR_T);\n"
         "    suppressif TRUE;\n"
         "      numeric varid = DrvHealthCtrlCnt.Count, prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H),\n"
         "        flags = NUMERIC_SIZE_8, minimum = 0, maximum = 0xFFFF, endnumeric;\n"
         "    endif;\n"
         "    suppressif ideqval DrvHealthCtrlCnt.Count == 0xFFFF;\n"
         "      goto 2, prompt = STRING_TOKEN(STR_CONTROLLER), help = STRING_TOKEN(STR_H);\n"
         "    endif;\n"
         "  endform;\n"
         "endformset;\n";
}

constexpr const char* kHealthStrings =
    "#langdef en-US \"English\"\n"
    "#string STR_T #language en-US \"T\"\n#string STR_H #language en-US \"H\"\n"
    "#string STR_DRIVER #language en-US \"Driver\"\n#string STR_CONTROLLER #language en-US \"Controller\"\n";

// A second driver with the protocol, without names and without a path.
struct NamelessDriver {
  EFI_DRIVER_HEALTH_PROTOCOL Protocol;
  static EFI_STATUS EFIAPI Status(EFI_DRIVER_HEALTH_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, EFI_DRIVER_HEALTH_STATUS* State,
                                  EFI_DRIVER_HEALTH_HII_MESSAGE**, EFI_HII_HANDLE*) {
    *State = kFailed;
    return EFI_SUCCESS;
  }
};

class DriverHealthRows : public PublishingTest {
 protected:
  void SetUp() override {
    PublishingTest::SetUp();
    setuptest::UseEnglishOnly(&Language);
    ReleaseDriverHealthControllers();
    Post = std::make_unique<RecordingPostManager>(Platform_->bs());
  }
  void TearDown() override {
    FreeRows();
    ReleaseExpandedControls();
    ReleaseDriverHealthControllers();
    gDriverHealthCurrent = nullptr;
    gDriverHealthCurrentHandle = nullptr;
    Device.reset();
    Post.reset();
    EngineLanguageList = nullptr;
    EngineLanguageCount = 0;
    PublishingTest::TearDown();
  }

  // The RAID driver with its three nodes in these states.
  void Start(std::array<EFI_DRIVER_HEALTH_STATUS, 3> States) {
    emu::DriverHealthConfig Config;
    Config.States = States;
    Config.HostDir = Dir.Path("volume");
    Device = std::make_unique<emu::DriverHealthDevice>(Platform_->core(), Config);
  }
  // The database (the two counts at 30 and 31, their GUIDs listed with the
  // flags given to the controllers' record), the formset and the values.
  void Load(UINT8 ControllerFlags = 1) {
    std::string Lines = formstest::VariableLines(
        32, 4,
        {{30, std::string("name=DrvHealthCount guid=") + kDriversGuid + " size=2 attributes=bs flags=efi"},
         {31, std::string("name=DrvHealthCtrlCnt guid=") + kControllersGuid + " size=8 attributes=bs flags=efi"}});
    std::string Specials = std::string("special 0 guid=") + kDriversGuid + " flags=1 kind=16\n" +
                           "special 1 guid=" + kControllersGuid + " flags=" + std::to_string(ControllerFlags) +
                           " kind=17\n";
    ASSERT_EQ(LoadDescription(formstest::Description(Lines, "page 0 class=0\n" + Specials)), EFI_SUCCESS);
    SetVar(u"PlatformLang", formstest::kGlobalGuid, Bytes{'e', 'n', '-', 'U', 'S', 0});
    RefreshPlatformLangCache();
    ASSERT_EQ(HiiLocateProtocols(), EFI_SUCCESS);
    Handle = setuptest::PublishCompiledFormset(Db(), HealthSource(), kHealthStrings);
    ASSERT_NE(Handle, nullptr);
    ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }
  PAGE_RECORD* PageOf(UINT16 Form) const { return setuptest::FormPageOf(Handle, Form); }
  // The rows of the form's list, built as a form page builds them (the
  // rows of an earlier build freed first).
  std::vector<SETUP_NODE*> Build(UINT16 Form) {
    FreeRows();
    PAGE_RECORD* Record = PageOf(Form);
    EXPECT_NE(Record, nullptr);
    if (Record == nullptr) return {};
    setuptest::BuildPageRows(&List, Record, false);
    std::vector<SETUP_NODE*> Rows;
    for (SETUP_NODE* Row = List.FirstChild; Row != nullptr; Row = Row->Next) Rows.push_back(Row);
    return Rows;
  }
  static CONTROL_RECORD* RowControl(SETUP_NODE* Row) { return SetupItemControl(Row->Item); }
  static std::u16string Prompt(SETUP_NODE* Row) {
    CONTROL_RECORD* C = RowControl(Row);
    CHAR16* Text = HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(C->HiiHandle)),
                                  QuestionPromptToken(ControlOpcode(C)), nullptr);
    std::u16string Out = Text != nullptr ? std::u16string(Text) : u"<none>";
    PoolFree(Text);
    return Out;
  }
  static std::vector<std::u16string> Prompts(const std::vector<SETUP_NODE*>& Rows) {
    std::vector<std::u16string> Out;
    for (SETUP_NODE* Row : Rows) Out.push_back(Prompt(Row));
    return Out;
  }
  // Enter on a row: the special action of its control (its result).
  static UINT8 Enter(SETUP_NODE* Row) { return SetupNodeSpecialAction(RowControl(Row), Row->Item); }
  UINT64 StoredControllerCount() {
    Bytes Value;
    if (!GetVar(u"DrvHealthCtrlCnt", gDriverHealthCountGuid, &Value) || Value.size() != 8) return ~0ull;
    UINT64 Count = 0;
    memcpy(&Count, Value.data(), 8);
    return Count;
  }
  void FreeRows() { setuptest::FreeListRows(&List); }
  // Enter on the driver's row (its controllers loaded), the rows freed.
  void EnterTheDriver() {
    std::vector<SETUP_NODE*> Drivers = Build(kDriversForm);
    ASSERT_EQ(Drivers.size(), 1u);
    Enter(Drivers[0]);
    FreeRows();
  }

  testdir::TestCaseDir Dir;
  EFI_HII_HANDLE Handle = nullptr;
  LANGUAGE_ENTRY Language = {};
  SETUP_NODE List = {};
  std::unique_ptr<RecordingPostManager> Post;
  std::unique_ptr<emu::DriverHealthDevice> Device;
};

TEST_F(DriverHealthRows, TheDriverListHasOneRowPerDriverWithItsState) {
  Load();
  NamelessDriver Second{{&NamelessDriver::Status, nullptr}};
  EFI_HANDLE SecondHandle = nullptr;
  char Nameless[64] = {};
  struct Step {
    const char* What;
    std::function<void()> Change;
    std::vector<std::u16string> Prompts;  // the nameless driver's is filled in below
  } Steps[] = {
      {"no driver", [] {}, {}},
      {"the RAID driver, a member disk to repair",
       [&] { Start({kHealthy, kRepair, kHealthy}); },
       {u"Velk RAID Driver     Repair Required"}},
      {"a second driver",
       [&] {
         ASSERT_EQ(Platform_->bs()->InstallProtocolInterface(&SecondHandle, GuidPtr(gEfiDriverHealthProtocolGuid),
                                                             EFI_NATIVE_INTERFACE, &Second.Protocol),
                   EFI_SUCCESS);
         snprintf(Nameless, sizeof Nameless, "Driver At Handle %x", (unsigned)(uintptr_t)SecondHandle);
       },
       {u"Velk RAID Driver     Repair Required", u""}},
      {"the second one gone",
       [&] {
         Platform_->bs()->UninstallProtocolInterface(SecondHandle, GuidPtr(gEfiDriverHealthProtocolGuid),
                                                     &Second.Protocol);
       },
       {u"Velk RAID Driver     Repair Required"}},
  };
  for (Step& S : Steps) {
    SCOPED_TRACE(S.What);
    S.Change();
    for (std::u16string& P : S.Prompts) {
      if (P.empty()) P = std::u16string(Nameless, Nameless + strlen(Nameless));
    }
    std::vector<SETUP_NODE*> Rows = Build(kDriversForm);
    EXPECT_EQ(Prompts(Rows), S.Prompts);
    // Each row is a copy of the list's REF whose comparison names its driver.
    for (size_t I = 0; I < Rows.size(); I++) {
      const SPECIAL_CONTROL_RECORD* Special = nullptr;
      EXPECT_EQ(ControlConditionValue(RowControl(Rows[I]), &Special), I);
      ASSERT_NE(Special, nullptr);
      EXPECT_EQ(Special->Kind, (UINT32)kSpecialDriverHealth);
      EXPECT_EQ(RowControl(Rows[I])->DestinationPageId, PageOf(kControllersForm)->PageId);
    }
  }
}

TEST_F(DriverHealthRows, ADriversRowLoadsItsControllersForTheNextPage) {
  Start({kRepair, kHealthy, kFailed});
  Load();
  EXPECT_TRUE(Build(kControllersForm).empty()) << "no driver chosen yet";
  std::vector<SETUP_NODE*> Drivers = Build(kDriversForm);
  ASSERT_EQ(Drivers.size(), 1u);
  EXPECT_EQ(Enter(Drivers[0]), 0) << "the page the REF names opens";
  EXPECT_EQ(gDriverHealthCurrent, Device->Protocol());
  EXPECT_EQ(StoredControllerCount(), 3u);
  std::vector<SETUP_NODE*> Controllers = Build(kControllersForm);
  // The controller, then its children in handle order.
  std::vector<std::u16string> Want = {u"Velk RAID Volume     Repair Required"};
  for (UINTN I = 1; I < 3; I++) {
    Want.push_back(DriverHealthControllerAt(I)->ChildHandle == Device->Child(0) ? u"Member Disk 0     Healthy"
                                                                               : u"Member Disk 1     Failed");
  }
  EXPECT_EQ(Prompts(Controllers), Want);
  for (size_t I = 0; I < Controllers.size(); I++) {
    const SPECIAL_CONTROL_RECORD* Special = nullptr;
    EXPECT_EQ(ControlConditionValue(RowControl(Controllers[I]), &Special), I);
    ASSERT_NE(Special, nullptr);
    EXPECT_EQ(Special->Kind, (UINT32)kSpecialDriverHealthControllers);
  }
  EXPECT_TRUE(RecordingPostManager::Boxes().empty()) << "loading shows nothing";
}

// The controllers' page shown again after an action: its list is rebuilt
// in place and styled like the page's other rows, with the form area's
// table on a page of the form area (the question table's few rows would
// leave the rows without a height and their prompts without a colour),
// with the question table elsewhere.
TEST_F(DriverHealthRows, RowsRebuiltOnAPageKeepThePagesStyles) {
  Start({kRepair, kHealthy, kHealthy});
  Load();
  ASSERT_NO_FATAL_FAILURE(EnterTheDriver());
  // A property list as (tag, value) pairs, and the one a table gives
  // ElementId.
  auto Have = [](const PROPERTY_ENTRY* List) {
    std::vector<std::pair<UINT32, UINT64>> Out;
    for (const PROPERTY_ENTRY* P = List; P != nullptr; P = P->Next) {
      UINT64 V = 0;
      PropertyReadUnsigned(P, P->Size < 8 ? P->Size : 8, &V);
      Out.push_back({P->Tag, V});
    }
    return Out;
  };
  auto Expected = [&Have](const STYLE_TABLE_ENTRY* Table, UINT32 ElementId) {
    PROPERTY_ENTRY* Built = nullptr;
    for (const STYLE_TABLE_ENTRY* E = Table; E->ElementId != 0; E++) {
      if (E->ElementId == ElementId) {
        BuildPropertyList(&Built, E);
        break;
      }
    }
    std::vector<std::pair<UINT32, UINT64>> Out = Have(Built);
    FreePropertyList(Built);
    return Out;
  };
  struct Case {
    const char* What;
    UINT32 PageElement;
    const STYLE_TABLE_ENTRY* Table;
  } Cases[] = {
      {"a page of the form area", kElementFormPage, FormPageStyleTable()},
      {"any other page", 0, QuestionStyleTable()},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    SETUP_NODE_ITEM ListItem = {};
    ListItem.Origin = kItemOriginEngine;
    ListItem.ItemKind = kItemQuestionList;
    SETUP_NODE PageNode = {};
    PageNode.ElementId = C.PageElement;
    List = {};
    List.Item = &ListItem;
    SetupNodeAppendChild(&PageNode, &List);
    RebuildPageControls(&PageNode, PageOf(kControllersForm));
    std::vector<SETUP_NODE*> Rows;
    for (SETUP_NODE* Row = List.FirstChild; Row != nullptr; Row = Row->Next) Rows.push_back(Row);
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_TRUE(gRestoreFocusAfterRebuild);
    for (SETUP_NODE* Row : Rows) {
      ASSERT_NE(Row->FirstChild, nullptr);
      EXPECT_EQ(Have(Row->Properties), Expected(C.Table, Row->ElementId)) << "row";
      EXPECT_EQ(Have(Row->FirstChild->Properties), Expected(C.Table, Row->FirstChild->ElementId)) << "prompt";
    }
    FreeRows();
    List = {};
  }
  // The form area's rows have a height of their own and a coloured prompt.
  std::vector<std::pair<UINT32, UINT64>> FormRow = Expected(FormPageStyleTable(), kElementQuestionRow);
  EXPECT_NE(std::find(FormRow.begin(), FormRow.end(), std::pair<UINT32, UINT64>{kPropAutoHeight, 1}), FormRow.end());
}

// An action on a controller shows its page again with the list rebuilt,
// each entry with a new prompt string: the row the focus was on is found
// again by its place in the list, the same controller, and not another
// entry; the page's own rows keep their prompt in what identifies them.
TEST_F(DriverHealthRows, ARebuiltListFindsTheRememberedEntryAgain) {
  Start({kRepair, kRepair, kRepair});
  Load();
  ASSERT_NO_FATAL_FAILURE(EnterTheDriver());
  // A form page with its item and its question list.
  SETUP_NODE_ITEM PageItem = {};
  PageItem.Origin = kItemOriginEngine;
  PageItem.ItemKind = kItemSearchedPage;
  SETUP_NODE_ITEM ListItem = {};
  ListItem.Origin = kItemOriginEngine;
  ListItem.ItemKind = kItemQuestionList;
  SETUP_NODE PageNode = {};
  PageNode.ElementId = kElementFormPage;
  PageNode.Item = &PageItem;
  List = {};
  List.ElementId = kElementQuestionList;
  List.Item = &ListItem;
  SetupNodeAppendChild(&PageNode, &List);
  // The page's rows as a form page has them: one per control of its own,
  // one per entry of its list.
  PAGE_RECORD* Record = PageOf(kControllersForm);
  ASSERT_NO_FATAL_FAILURE(setuptest::BuildPageRows(&List, Record, true));
  // The page's own rows, and the rows of the list's entries after an action
  // has shown the page again.
  std::vector<SETUP_NODE*> Own, Entries;
  auto Split = [&] {
    Own.clear();
    Entries.clear();
    for (SETUP_NODE* Row = List.FirstChild; Row != nullptr; Row = Row->Next)
      (IsExpandedControl(RowControl(Row)) ? Entries : Own).push_back(Row);
  };
  auto Rebuild = [&] {
    RebuildPageControls(&PageNode, Record);
    Split();
  };
  auto Remember = [&](SETUP_NODE* Row) {
    UINT64 Words[2] = {};
    EXPECT_TRUE(FormRowKeys(Row->Item, Words));
    PageItem.LastRowKey1 = Words[0];
    PageItem.LastRowKey2 = Words[1];
  };
  // The controller's or disk's name before its state.
  auto Name = [](SETUP_NODE* Row) {
    std::u16string Text = Prompt(Row);
    return Text.substr(0, Text.find(u"     "));
  };
  Split();
  ASSERT_EQ(Entries.size(), 3u);
  ASSERT_FALSE(Own.empty());
  // Each entry entered in turn (the last one first, so that a key that
  // only named the list would find the first entry).
  for (size_t Entry : {size_t{2}, size_t{0}, size_t{1}}) {
    SCOPED_TRACE("entry " + std::to_string(Entry));
    Remember(Entries[Entry]);
    EXPECT_EQ(FindRememberedRow(&PageNode), Entries[Entry]);
    const UINT16 PromptBefore = RowControl(Entries[Entry])->PromptStringId;
    const std::u16string NameBefore = Name(Entries[Entry]);
    EXPECT_EQ(Enter(Entries[Entry]), 0);
    Rebuild();
    ASSERT_EQ(Entries.size(), 3u);
    EXPECT_TRUE(gRestoreFocusAfterRebuild);
    EXPECT_NE(RowControl(Entries[Entry])->PromptStringId, PromptBefore) << "the rebuilt entry has a new prompt string";
    EXPECT_EQ(FindRememberedRow(&PageNode), Entries[Entry]);
    EXPECT_EQ(Name(Entries[Entry]), NameBefore);
  }
  // A page's own row (the list's hidden count) is found again after the
  // rebuild; it is known by its prompt as well: the same question under
  // another prompt is another row.
  SETUP_NODE* OwnRow = Own[0];
  Remember(OwnRow);
  Rebuild();
  EXPECT_EQ(FindRememberedRow(&PageNode), OwnRow);
  CONTROL_RECORD* OwnControl = RowControl(OwnRow);
  const UINT16 OwnPrompt = OwnControl->PromptStringId;
  OwnControl->PromptStringId = static_cast<UINT16>(OwnPrompt + 1);
  EXPECT_EQ(FindRememberedRow(&PageNode), nullptr);
  OwnControl->PromptStringId = OwnPrompt;
  FreeRows();
  List = {};
}

// Enter on a controller's row acts on the node of that row only; the rows
// built again read the states after it. A record without its action flag
// acts on nothing (the kind's action is not run). States and the node
// entered are the device's (0 the controller, 1 and 2 its member disks).
struct ActionCase {
  const char* Name;
  std::array<EFI_DRIVER_HEALTH_STATUS, 3> States;
  UINT8 Flags;
  size_t Node;  // entered
  std::array<EFI_DRIVER_HEALTH_STATUS, 3> After;
  unsigned Repairs;
  size_t Boxes;  // the driver's messages shown
};

constexpr ActionCase kActionCases[] = {
    {"the controller repaired", {kRepair, kHealthy, kHealthy}, 1, 0, {kHealthy, kHealthy, kHealthy}, 1, 1},
    {"one member of three to repair", {kRepair, kRepair, kRepair}, 1, 2, {kRepair, kRepair, kHealthy}, 1, 1},
    {"a healthy node shows its messages", {kHealthy, kRepair, kHealthy}, 1, 0, {kHealthy, kRepair, kHealthy}, 0, 1},
    {"a member repaired beside a failed controller", {kFailed, kRepair, kHealthy}, 1, 1, {kFailed, kHealthy, kHealthy}, 1, 1},
    {"a record without its action flag", {kRepair, kHealthy, kHealthy}, 0, 0, {kRepair, kHealthy, kHealthy}, 0, 0},
};

class DriverHealthActions : public DriverHealthRows {
 protected:
  // The device node behind the row at Index of the controller list.
  size_t DeviceNode(size_t Index) const {
    DRIVER_HEALTH_CONTROLLER* Node = DriverHealthControllerAt(Index);
    if (Node == nullptr || Node->ChildHandle == nullptr) return 0;
    return Node->ChildHandle == Device->Child(0) ? 1 : 2;
  }
  void Run(const ActionCase& C) {
    SCOPED_TRACE(C.Name);
    Start(C.States);
    Load(C.Flags);
    std::vector<SETUP_NODE*> Drivers = Build(kDriversForm);
    ASSERT_EQ(Drivers.size(), 1u);
    Enter(Drivers[0]);
    std::vector<SETUP_NODE*> Rows = Build(kControllersForm);
    ASSERT_EQ(Rows.size(), 3u);
    size_t Row = 0;
    while (Row < 3 && DeviceNode(Row) != C.Node) Row++;
    ASSERT_LT(Row, 3u);
    EXPECT_EQ(Enter(Rows[Row]), 0);
    EXPECT_EQ(Device->Repairs(), C.Repairs);
    for (size_t I = 0; I < 3; I++) EXPECT_EQ(Device->State(I), C.After[I]) << "node " << I;
    EXPECT_EQ(RecordingPostManager::Boxes().size(), C.Boxes);
    // The page built again: every row ends with its node's state now.
    std::vector<SETUP_NODE*> Again = Build(kControllersForm);
    ASSERT_EQ(Again.size(), 3u);
    for (size_t I = 0; I < 3; I++) {
      std::u16string Text = Prompt(Again[I]);
      std::u16string State = reinterpret_cast<const char16_t*>(DriverHealthStateText(C.After[DeviceNode(I)]));
      ASSERT_GE(Text.size(), State.size() + 5);
      EXPECT_EQ(Text.substr(Text.size() - State.size() - 5), u"     " + State)
          << "row " << I << ": " << std::string(Text.begin(), Text.end());
    }
  }
};

// One test per case (each on a platform of its own).
TEST_F(DriverHealthActions, TheControllerIsRepaired) { Run(kActionCases[0]); }
TEST_F(DriverHealthActions, OnlyTheMemberEnteredIsRepaired) { Run(kActionCases[1]); }
TEST_F(DriverHealthActions, AHealthyNodeShowsItsMessagesOnly) { Run(kActionCases[2]); }
TEST_F(DriverHealthActions, AMemberIsRepairedBesideAFailedController) { Run(kActionCases[3]); }
TEST_F(DriverHealthActions, ARecordWithoutItsActionFlagActsOnNothing) { Run(kActionCases[4]); }

}  // namespace
}  // namespace ifrtest
