// The Main form's information rows over the reference board's forms and its
// information providers: the processor, its speed, the memory and the slots
// that hold a module take the place of the forms' "N/A", in every language
// of the package; the other text rows keep their own value; rows whose
// provider gives nothing (every slot empty, no processor name) keep theirs.
#include "setup/main_information.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "emu/board/board_info_providers.h"
#include "emu/board/fan_hardware.h"
#include "engine/core/hii_utilities.h"
#include "engine/forms/question_value.h"
#include "setup/setup_node_values.h"
#include "setup/system_info.h"
#include "setup/testing/form_area_fixture.h"

namespace {

using formareatest::NodeText;

class MainInformation : public formareatest::FormAreaTest {
 protected:
  void SetUp() override {
    FormAreaTest::SetUp();
    Fans = std::make_unique<emu::FanHardware>(Platform->core(), Platform->board());
    Providers = std::make_unique<emu::BoardInfoProviders>(Platform->core(), *Fans);
    ASSERT_EQ(Providers->InstallStatus(), EFI_SUCCESS);
    SystemInfoReset();
    SystemInfoInit();
  }
  void TearDown() override {
    gQuerySystemInfo = &QuerySystemInfo;
    SystemInfoReset();
    Providers.reset();
    Fans.reset();
    FormAreaTest::TearDown();
  }
  // The form pages built anew (the rows take their texts when built) and
  // the Main tab opened.
  VOID Rebuild() {
    ReleaseFormArea();
    ASSERT_EQ(BuildFormArea(), EFI_SUCCESS);
    OnTabSelected(FindTabByForm(kFormMain)->Item);
    Settle();
  }
  static std::u16string ValueOf(const std::u16string& Prompt) {
    SETUP_NODE* Row = RowByPrompt(FindPageNodeByIndex(kFormMain), Prompt);
    return Row != nullptr ? NodeText(ChildOfKind(Row, kItemValue)) : u"<no row>";
  }
  // The text QuerySystemInfo gives for Id.
  static std::u16string Query(UINTN Id) {
    CHAR16* Text = nullptr;
    UINT64 Value = 0;
    QuerySystemInfo(Id, &Text, &Value);
    std::u16string Out = Text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(Text)) : u"<none>";
    PoolFree(Text);
    return Out;
  }
  std::unique_ptr<emu::FanHardware> Fans;
  std::unique_ptr<emu::BoardInfoProviders> Providers;
};

TEST_F(MainInformation, TheRowsShowTheBoardsInformation) {
  ASSERT_EQ(ValueOf(u"Processor Type"), u"N/A") << "the forms' own text before";
  const std::u16string Speed = Query(SYSINFO_TEXT_CPU_MHZ);
  ASSERT_NE(Speed.find(u" MHz"), std::u16string::npos) << "the board's clocks give a speed";
  FillMainInformationRows();
  Rebuild();
  struct Case {
    const char16_t* Prompt;
    std::u16string Value;
  } Cases[] = {
      {u"Processor Type", u"Velk Emulated Processor"},
      {u"Processor Speed", Speed},
      {u"Total Memory", u"32768 MB"},
      {u"DDR5 Slots", u"DIMM_A2, DIMM_B2, DIMM_C2, DIMM_D2"},
      {u"UEFI Version", u"VELK Reference P1.00"},  // not an information row
  };
  for (const Case& C : Cases) EXPECT_EQ(ValueOf(C.Prompt), C.Value) << std::string(C.Prompt, C.Prompt + 4);
  // Stored in every language of the package, not only the one shown.
  SETUP_NODE* Row = RowByPrompt(FindPageNodeByIndex(kFormMain), u"Processor Type");
  ASSERT_NE(Row, nullptr);
  CONTROL_RECORD* Control = SetupItemControl(Row->Item);
  ASSERT_NE(Control, nullptr);
  UINT16 Token = 0;
  std::memcpy(&Token, ControlOpcode(Control) + 6, sizeof Token);
  CHAR16* French =
      HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle)), Token, u"fr-FR");
  ASSERT_NE(French, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(French)), u"Velk Emulated Processor");
  PoolFree(French);
}

// A provider with nothing to say: no module in any slot, and a text
// provider that gives no text.
UINTN NoText(UINTN, CHAR16**, UINT64*) { return 0; }

TEST_F(MainInformation, RowsWithoutAnAnswerKeepTheirText) {
  for (unsigned Slot = 0; Slot < DIMM_INFO_SLOTS; Slot++) Providers->SetDimm(Slot, std::nullopt);
  gQuerySystemInfo = &NoText;
  FillMainInformationRows();
  Rebuild();
  for (const char16_t* Prompt : {u"Processor Type", u"Processor Speed", u"Total Memory", u"DDR5 Slots"}) {
    EXPECT_EQ(ValueOf(Prompt), u"N/A") << std::string(Prompt, Prompt + 4);
  }
}

}  // namespace
