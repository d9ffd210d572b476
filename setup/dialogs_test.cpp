// The progress box, the edit box and the hand-over of the engine's prompts:
// the progress lines at 42, 99 and 100 with the dots, an update without a
// handle, one modal pass per service call and none without console output;
// the edit box's default texts, its bounded commit and its cancel; the POST
// manager's entries replaced while the GUI runs and put back after, and the
// edit boxes' range error given to the GUI's box.
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/exit_actions.h"
#include "gui/runtime/app/focus_manager.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/widgets/edit_box.h"
#include "setup/dialog_hand_over.h"
#include "setup/edit_box.h"
#include "setup/popup_list.h"
#include "setup/progress_box.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_values.h"
#include "gui/widgets/control_event.h"
#include "setup/testing/dialog_test_fixture.h"

namespace dialogtest {
namespace {

// What the box showed while it was open. LookAtProgress runs as the modal action inside
// ShowProgressBox, so these globals carry its findings out to the checks made after the call has
// returned.
std::u16string gLine;
UINT8 gSinglePassSeen = 0;
VOID LookAtProgress() {
  gDialogTest->Draw();
  gLine = NodeText(ProgressRow(kProgressRowLine));
  gSinglePassSeen = gModalSinglePass;
}

// The progress line's dot counter outlives the box (a fresh load starts it
// at 0): steps it round until the step that wraps it, the one whose line
// ends in three dots.
void RewindProgressDots() {
  // A line at 100 carries none, one, two or three dots in turn, so four steps are sure to meet the
  // one with three. Stopping right there leaves the next line at 100 without dots, which is where
  // the progress test's cases start.
  for (int Step = 0; Step < 4; Step++) {
    CHAR16 Line[40];
    ProgressLineText(100, Line, 40);
    std::u16string Text(reinterpret_cast<const char16_t*>(Line));
    if (Text.size() >= 3 && Text.compare(Text.size() - 3, 3, u"...") == 0) return;
  }
  ADD_FAILURE() << "no line with three dots in four steps of the dot counter";
}

// Cleans up after tests that may have stopped at a failed ASSERT with the hand-over still
// installed or a page still built.
class Dialogs : public DialogTest {
 protected:
  void TearDown() override {
    // Does nothing when the hand-over is not installed. Otherwise it puts the engine's entries
    // back, so that the next test does not save the GUI's functions as the engine's.
    RemoveDialogHandOver();
    // Released here as well, because a test that calls the boxes directly never installs the
    // hand-over, and RemoveDialogHandOver then returns before it releases a page.
    ReleaseProgressPage();
    ReleaseEditBoxPage();
    RewindProgressDots();
    DialogTest::TearDown();
  }
};

// Each update runs the modal action once, so gLine holds the line of that update. The order of the
// cases matters, since the dot counter carries over from one to the next.
TEST_F(Dialogs, ProgressLinesCountTheDotsAtTheEnd) {
  gModalAction = &LookAtProgress;
  VOID* Handle = nullptr;
  ASSERT_EQ(ShowProgressBox(kProgressOpen, const_cast<CHAR16*>(u"Flash"), const_cast<CHAR16*>(u"Writing"), nullptr, 0,
                            &Handle),
            EFI_SUCCESS);
  // Opening at 0 leaves the line empty; the first update fills it.
  EXPECT_EQ(gLine, u"");
  EXPECT_EQ(NodeText(ProgressRow(kProgressRowTitle)), u"Flash");
  EXPECT_EQ(NodeText(ProgressRow(kProgressRowMessage)), u"Writing");
  // Only the values from 100 up step the dots: 42 and 99 leave the counter alone, so the first 100
  // still shows none. The line never goes above 99%, and the fifth 100 wraps back to no dots.
  // 0x12C is 300: its line is "99%." while ProgressBoxValue still gives 300, so the limit applies
  // to the text and not to the stored value.
  struct Case {
    UINTN Percent;
    const char16_t* Line;
  } Cases[] = {{42, u"Progress: 42%"}, {99, u"Progress: 99%"},    {100, u"Progress: 99%"},
               {100, u"Progress: 99%."}, {100, u"Progress: 99%.."}, {100, u"Progress: 99%..."},
               {100, u"Progress: 99%"}, {0x12C, u"Progress: 99%."}};
  for (const Case& C : Cases) {
    EXPECT_EQ(ShowProgressBox(kProgressUpdate, const_cast<CHAR16*>(u"Flash"), const_cast<CHAR16*>(u"Writing"), nullptr,
                              C.Percent, &Handle),
              EFI_SUCCESS);
    EXPECT_EQ(gLine, C.Line) << C.Percent;
    EXPECT_EQ(ProgressBoxValue(), C.Percent);
  }
  EXPECT_EQ(ShowProgressBox(kProgressUpdate, nullptr, nullptr, nullptr, 50, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(ShowProgressBox(7, nullptr, nullptr, nullptr, 50, nullptr), EFI_SUCCESS) << "other modes do nothing";
  UINTN Runs = gModalRuns;
  EXPECT_EQ(ShowProgressBox(kProgressClose, nullptr, nullptr, nullptr, 0, &Handle), EFI_SUCCESS);
  EXPECT_EQ(gModalRuns, Runs) << "closing runs no loop";
  EXPECT_EQ(gLastShownPage, Page);
}

// The service sets gModalSinglePass to 1 for the length of its call, so the action has to read the
// flag from inside the loop; after the call it is 0 again.
TEST_F(Dialogs, TheProgressServiceRunsOnePassAndNeedsAConsole) {
  gModalAction = &LookAtProgress;
  VOID* Handle = nullptr;
  EXPECT_EQ(ProgressBoxService(kProgressOpen, nullptr, nullptr, nullptr, 5, &Handle, nullptr), EFI_SUCCESS);
  EXPECT_EQ(gSinglePassSeen, 1);
  EXPECT_EQ(gModalSinglePass, 0) << "put back after the call";
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut = gST->ConOut;
  // The service must refuse before it enters the modal loop, which the unchanged run count shows.
  // ConOut is put back before the next check, and the check in between is not a fatal one, so the
  // global is restored even when it fails.
  gST->ConOut = nullptr;
  UINTN Runs = gModalRuns;
  EXPECT_EQ(ProgressBoxService(kProgressUpdate, nullptr, nullptr, nullptr, 6, &Handle, nullptr), EFI_NOT_READY);
  gST->ConOut = ConOut;
  EXPECT_EQ(gModalRuns, Runs);
}

// A pointer driver that records the cursor modes it is given.
std::vector<UINT32> gCursorModes;
EFI_STATUS EFIAPI RecordCursorMode(POINTER_DRIVER_PROTOCOL*, UINT32 Mode) {
  gCursorModes.push_back(Mode);
  return EFI_SUCCESS;
}

// Opening sends mode 0 and closing sends mode 2. The second round runs without a driver and must
// leave the recorded list at two entries.
TEST_F(Dialogs, TheProgressBoxHidesThePointerDriversCursorWhileItIsOpen) {
  POINTER_DRIVER_PROTOCOL Driver = {};
  Driver.SetCursorMode = &RecordCursorMode;
  POINTER_DRIVER_PROTOCOL* Saved = gSetupPointerDriver;
  // Driver lives on this test's stack, so the global must point elsewhere before the test returns.
  // The checks up to the restoring line are EXPECTs for that reason: an ASSERT could leave the
  // pointer dangling.
  gSetupPointerDriver = &Driver;
  gCursorModes.clear();
  VOID* Handle = nullptr;
  EXPECT_EQ(ShowProgressBox(kProgressOpen, nullptr, nullptr, nullptr, 0, &Handle), EFI_SUCCESS);
  EXPECT_EQ(gCursorModes, std::vector<UINT32>({0}));
  EXPECT_EQ(ShowProgressBox(kProgressUpdate, nullptr, nullptr, nullptr, 50, &Handle), EFI_SUCCESS);
  EXPECT_EQ(gCursorModes, std::vector<UINT32>({0})) << "an update leaves the mode";
  EXPECT_EQ(ShowProgressBox(kProgressClose, nullptr, nullptr, nullptr, 0, &Handle), EFI_SUCCESS);
  EXPECT_EQ(gCursorModes, std::vector<UINT32>({0, 2}));
  gSetupPointerDriver = nullptr;
  EXPECT_EQ(ShowProgressBox(kProgressOpen, nullptr, nullptr, nullptr, 0, &Handle), EFI_SUCCESS)
      << "without a pointer driver the box still opens";
  EXPECT_EQ(ShowProgressBox(kProgressClose, nullptr, nullptr, nullptr, 0, &Handle), EFI_SUCCESS);
  EXPECT_EQ(gCursorModes.size(), 2u);
  gSetupPointerDriver = Saved;
}

std::u16string gEditTitle, gEditPrompt, gEditField;
const char16_t* gTyped = nullptr;
// Plays the user inside the edit box's modal loop. It reads the rows and the shared text first, as
// the commit or the cancel that follows may change them, then takes one of two ways out depending
// on gTyped.
VOID Type() {
  gDialogTest->Draw();
  gEditTitle = NodeText(EditBoxRow(kEditRowTitle));
  gEditPrompt = NodeText(EditBoxRow(kEditRowPrompt));
  gEditField = gSetupGlobalText != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(gSetupGlobalText)) : u"";
  SETUP_NODE* Field = EditBoxRow(kEditRowField);
  if (gTyped != nullptr) {
    // The field's commit: its activate event with the typed text.
    CONTROL_EVENT Event = {};
    Event.Code = 9;
    // The widget event finds its row through the context value, which is the field's item pointer
    // as a number; the typed text travels as the event's data.
    SetupWidgetEvent(reinterpret_cast<UINT64>(Field->Item), &Event, const_cast<char16_t*>(gTyped));
  } else {
    SETUP_NODE* Cancel = EditBoxRow(kEditRowCancel);
    static_cast<SETUP_ROW_PAYLOAD*>(Cancel->Item->Data)->Handler(Cancel->Item);
  }
}

// Max counts the terminator. With 20, the 26 letters are cut to 19 (A to S) and a null; with 1
// there is room for the null alone, so "XYZ" leaves an empty string. Cancel must leave "Start" as
// it was.
TEST_F(Dialogs, TheEditBoxShowsItsTextsAndKeepsTheBufferTerminated) {
  gModalAction = &Type;
  struct Case {
    const char16_t* Typed;  // null: Cancel
    UINTN Max;
    const char16_t* After;
  } Cases[] = {{u"MyProfile", 20, u"MyProfile"},
               {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 20, u"ABCDEFGHIJKLMNOPQRS"},
               {u"XYZ", 1, u""},
               {nullptr, 20, u"Start"}};
  for (const Case& C : Cases) {
    CHAR16 Buffer[20] = u"Start";
    gTyped = C.Typed;
    ShowEditBox(nullptr, 0, 0, Buffer, C.Max);
    EXPECT_EQ(gEditTitle, u"Edit Box");
    EXPECT_EQ(gEditPrompt, u"Please input..............");
    EXPECT_EQ(gEditField, u"Start") << "the field starts with the buffer's text";
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(Buffer)), C.After);
    EXPECT_EQ(gSetupDialogOpen, 0);
    EXPECT_EQ(gLastShownPage, Page);
  }
}

// Ok with a text put into the field's widget as typing would leave it
// (null: the field has no widget).
const char16_t* gFieldText = nullptr;
// Starts at 1, the value that fails the check, so that an Ok handler that was never reached is not
// taken for one that closed the box.
UINT8 gOpenAfterOk = 1;
BOOLEAN gLoopEndedByOk = FALSE;
VOID TypeThenOk() {
  gDialogTest->Draw();
  SETUP_NODE* Field = EditBoxRow(kEditRowField);
  CControl* Widget = SetupNodeControl(Field);
  if (gFieldText == nullptr) {
    // Without a widget there is no text to read, so Ok has nothing to commit and the buffer keeps
    // "Start".
    Field->Widget = nullptr;
  } else if (Widget != nullptr) {
    // The length includes the terminator: "ABCD" gives (4 + 1) * 2 = 10 bytes.
    UINTN Bytes = (std::char_traits<char16_t>::length(gFieldText) + 1) * sizeof(CHAR16);
    VOID* Copy = PoolAlloc(Bytes);
    MemCopy(Copy, gFieldText, Bytes);
    Widget->SetValueData(Copy, Bytes);
  }
  SETUP_NODE* Ok = EditBoxRow(kEditRowOk);
  // Cleared just before the handler is called, so a TRUE read after it can only come from Ok. Both
  // results are taken here and not after ShowEditBox, which could have closed the box itself on
  // its way out.
  GetGuiApplication()->ModalExitRequested = FALSE;
  static_cast<SETUP_ROW_PAYLOAD*>(Ok->Item->Data)->Handler(Ok->Item);
  gOpenAfterOk = gSetupDialogOpen;
  gLoopEndedByOk = GetGuiApplication()->ModalExitRequested;
}

// Covers the way through the Ok button, where the text comes from the field's widget and not from
// an event. "ABCD" fills a buffer of 5 exactly, four characters and the null; "ABCDEFGH" is cut to
// the same four.
TEST_F(Dialogs, TheEditBoxsOkCommitsTheFieldsTextIntoTheBuffer) {
  gModalAction = &TypeThenOk;
  struct Case {
    const char16_t* Field;  // null: no widget
    UINTN Max;
    const char16_t* After;
  } Cases[] = {{u"Profile2", 20, u"Profile2"},
               {u"ABCD", 5, u"ABCD"},
               {u"ABCDEFGH", 5, u"ABCD"},  // the field of a 5-character buffer holds four
               {nullptr, 20, u"Start"}};
  for (const Case& C : Cases) {
    CHAR16 Buffer[20] = u"Start";
    gFieldText = C.Field;
    UINTN Runs = gModalRuns;
    ShowEditBox(nullptr, 0, 0, Buffer, C.Max);
    EXPECT_EQ(gModalRuns, Runs + 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(Buffer)), C.After);
    EXPECT_EQ(gOpenAfterOk, 0) << "Ok closes the box, committed or not";
    EXPECT_TRUE(gLoopEndedByOk);
    EXPECT_EQ(gLastShownPage, Page);
  }
}

VOID PressOk() { Press(kMessageRowOk); }

TEST_F(Dialogs, TheHandOverReplacesThePostManagersEntriesAndPutsThemBack) {
  // Taken before the install, to compare with what RemoveDialogHandOver puts back.
  POST_MESSAGE_BOX MessageBox = gPostManager.PostMessageBox;
  POST_MENU Menu = gPostManager.PostMenu;
  POST_PROGRESS_BOX Progress = gPostManager.PostProgressBox;
  MESSAGE_BOX_FUNCTION Confirm = gExitActionMessageBox;
  // Drops any message box page already built, so the install has to build its own.
  ReleaseMessageBoxPage();
  ASSERT_EQ(InstallDialogHandOver(), EFI_SUCCESS);
  EXPECT_TRUE(DialogHandOverInstalled());
  EXPECT_EQ(gPostManager.PostMessageBox, &MessageBoxTexts);
  EXPECT_EQ(gPostManager.PostMenu, &PopupSelectionList);
  EXPECT_EQ(gPostManager.PostProgressBox, &ProgressBoxService);
  EXPECT_EQ(gExitActionMessageBox, &SetupExitActionMessageBox);
  // A second call that saved the entries again would keep the GUI's functions as the engine's, and
  // the comparisons after the removal would then fail.
  EXPECT_EQ(InstallDialogHandOver(), EFI_SUCCESS) << "a second call does nothing";
  // A "Submit error" and the engine's confirmations are now GUI boxes.
  gModalAction = &PressOk;
  // 9 is no button's result here, so the 0 read afterwards proves that the box wrote its answer.
  UINT8 Button = 9;
  EXPECT_EQ(gPostManager.PostMessageBox(const_cast<CHAR16*>(u"Submit error"), const_cast<CHAR16*>(u"Bad value"), 1,
                                        &Button),
            EFI_SUCCESS);
  EXPECT_EQ(Button, 0);
  EXPECT_EQ(gModalRuns, 1u);
  // The engine's own confirmation goes through gExitActionMessageBox, so it counts as the second
  // modal run.
  EXPECT_TRUE(ExitActionConfirmed(&kTemplateDiscard));
  EXPECT_EQ(gModalRuns, 2u);
  RemoveDialogHandOver();
  EXPECT_FALSE(DialogHandOverInstalled());
  EXPECT_EQ(gPostManager.PostMessageBox, MessageBox);
  EXPECT_EQ(gPostManager.PostMenu, Menu);
  EXPECT_EQ(gPostManager.PostProgressBox, Progress);
  EXPECT_EQ(gExitActionMessageBox, Confirm);
  EXPECT_EQ(gMessagePage, nullptr);
  EXPECT_EQ(gPopupListPage, nullptr);
}

// What the range error box showed.
struct RangeBox {
  std::u16string Title, Text, First;
  bool SecondShown = false;
};
RangeBox gRangeBox;
// Reads the box while it is open and then presses Ok, since ShowRangeError returns only when its
// message box has ended.
VOID LookAtRangeBox() {
  gDialogTest->Draw();
  gRangeBox.Title = NodeText(MessageBoxRow(kMessageRowTitle));
  gRangeBox.Text = NodeText(MessageBoxRow(kMessageRowText));
  gRangeBox.First = NodeText(MessageBoxRow(kMessageRowOk));
  CView* Cancel = SetupNodeView(MessageBoxRow(kMessageRowCancel));
  // A button counts as shown only when its view hangs in the view tree; a row without a view, or
  // with a view that has no parent, is not on the screen.
  gRangeBox.SecondShown = Cancel != nullptr && Cancel->GetParent() != nullptr;
  Press(kMessageRowOk);
}

TEST_F(Dialogs, TheHandOverGivesTheEditBoxesTheRangeErrorBoxAndTakesItBack) {
  const EDIT_BOX_SERVICES* Before = gEditBoxServices;
  ASSERT_EQ(InstallDialogHandOver(), EFI_SUCCESS);
  ASSERT_NE(gEditBoxServices, nullptr);
  ASSERT_NE(gEditBoxServices->ShowRangeError, nullptr);
  // A box whose event context is the page's button row: after Ok the page
  // is shown again with the focus on that row.
  CEditBox* Box = new CEditBox(GetRootWindow()->GetScreenView());
  // ShowRangeError turns this number back into an item pointer and hands it to SetupNodeShowPage
  // as the row to focus, so it must be a SETUP_NODE_ITEM of the page shown last.
  Box->SetEventContext(reinterpret_cast<UINT64>(PageNodes[1].Item));
  // Drops the focus first, so that the focus found on the button row afterwards comes from showing
  // the page again.
  App->SetFocus(nullptr);
  gModalAction = &LookAtRangeBox;
  gRangeBox = {};
  gEditBoxServices->ShowRangeError(Box);
  EXPECT_EQ(gModalRuns, 1u);
  EXPECT_EQ(gRangeBox.Title, u"ERROR");
  EXPECT_EQ(gRangeBox.Text, u"Invalid Input Range");
  EXPECT_EQ(gRangeBox.First, u"Ok");
  EXPECT_FALSE(gRangeBox.SecondShown) << "one button";
  EXPECT_EQ(gLastShownPage, Page) << "the page is shown again";
  CFocusManager* Focus = static_cast<CFocusManager*>(App->GetKeyHandler(0));
  ASSERT_NE(Focus, nullptr);
  EXPECT_EQ(Focus->GetFocusedView(), SetupNodeView(&PageNodes[1]));
  Box->Release();
  RemoveDialogHandOver();
  EXPECT_EQ(gEditBoxServices, Before);
}

}  // namespace
}  // namespace dialogtest
