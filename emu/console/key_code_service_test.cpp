// Tests of the key-code reader as the driver sees it: installed on both
// console handles, one key queue with Simple Text Input (Ex), the EFI_KEY
// of the record, the wait event and the shift-only records of an exposed
// key state (also from a script's `key shift`).
#include "emu/console/key_code_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "emu/console/consoles.h"

namespace emu {
namespace {

// Drives the key-code protocol the way a driver would, over a headless console on a virtual clock,
// so no window or real waiting is involved. Keystrokes enter through Con->PushKey or a script and
// leave through ReadKeyCode, the other console readers or Reset. The tests compare the records,
// the status codes and the state of WaitForKeyCode. Each test gets a fresh fixture, so an exposed
// key state or a locked input does not carry over to the next one.
class KeyCodeTest : public ::testing::Test {
 protected:
  KeyCodeTest() : Clk(ClockMode::Virtual), TheCore(Clk, Rec) {
    ConsoleConfig cfg;
    cfg.Backend = ConsoleBackend::Headless;
    Con = std::make_unique<Consoles>(TheCore, cfg);
    Bs = TheCore.BootServices();
    Kc = Con->KeyCode();
  }
  // Takes the consoles down while the Core they were built on still exists.
  ~KeyCodeTest() override { Con.reset(); }

  // Leaves the VALID bits of the shift and toggle states clear. The records read back carry them
  // all the same, which RecordsCarryStateAndThePhysicalKey checks.
  static EFI_KEY_DATA Key(UINT16 scan, CHAR16 ch, UINT32 shift = 0) {
    EFI_KEY_DATA k{};
    k.Key.ScanCode = scan;
    k.Key.UnicodeChar = ch;
    k.KeyState.KeyShiftState = shift;
    return k;
  }
  // The protocol takes a pointer, so the by-value parameter gives constants an address to pass.
  EFI_STATUS SetState(EFI_KEY_TOGGLE_STATE state) { return Kc->SetState(Kc, &state); }

  // The declaration order matters: TheCore is constructed from Clk and Rec, and Con lives on
  // TheCore, so each must come after what it uses.
  Clock Clk;
  Recorder Rec;
  Core TheCore;
  std::unique_ptr<Consoles> Con;
  EFI_BOOT_SERVICES* Bs = nullptr;
  KEY_CODE_PROTOCOL* Kc = nullptr;
};

// Both handles must give the very same interface pointer, so a driver gets one reader and one key
// state whichever handle it asks.
TEST_F(KeyCodeTest, InstalledOnTheInputAndTheOutputHandle) {
  for (EFI_HANDLE h : {Con->ConsoleInHandle(), Con->ConsoleOutHandle()}) {
    VOID* iface = nullptr;
    ASSERT_EQ(Bs->HandleProtocol(h, GuidPtr(gKeyCodeProtocolGuid), &iface), EFI_SUCCESS);
    EXPECT_EQ(iface, Kc);
  }
  EXPECT_NE(Kc->WaitForKeyCode, nullptr);
}

// Four keys are pushed and three different readers take one each. Getting a, b and c in turn shows
// that a read by one reader removes the key for the others.
TEST_F(KeyCodeTest, OneQueueWithTheOtherReaders) {
  for (CHAR16 c : {u'a', u'b', u'c', u'd'}) Con->PushKey(Key(0, c));
  KEY_CODE_DATA rec{};
  ASSERT_EQ(Kc->ReadKeyCode(Kc, &rec), EFI_SUCCESS);
  EXPECT_EQ(rec.Key.UnicodeChar, u'a');
  EFI_KEY_DATA ex{};
  ASSERT_EQ(Con->TextInEx()->ReadKeyStrokeEx(Con->TextInEx(), &ex), EFI_SUCCESS);
  EXPECT_EQ(ex.Key.UnicodeChar, u'b');
  EFI_INPUT_KEY simple{};
  ASSERT_EQ(Con->TextIn()->ReadKeyStroke(Con->TextIn(), &simple), EFI_SUCCESS);
  EXPECT_EQ(simple.UnicodeChar, u'c');
  // Only 'd' is left at this point, and Reset has to discard it for the next read to find nothing.
  ASSERT_EQ(Kc->Reset(Kc, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Con->TextInEx()->ReadKeyStrokeEx(Con->TextInEx(), &ex), EFI_NOT_READY) << "Reset empties the queue";

  KEY_CODE_DATA untouched;
  // A fill pattern rather than zeros, so that a ReadKeyCode that cleared the record before failing
  // would be caught by the memcmp.
  memset(&untouched, 0xA5, sizeof untouched);
  KEY_CODE_DATA probe = untouched;
  EXPECT_EQ(Kc->ReadKeyCode(Kc, &probe), EFI_NOT_READY);
  EXPECT_EQ(memcmp(&probe, &untouched, sizeof probe), 0);
  EXPECT_EQ(Kc->ReadKeyCode(Kc, nullptr), EFI_INVALID_PARAMETER);
  // The copy holds the same function pointers but sits at another address. The call therefore
  // reaches the real ReadKeyCode, which must refuse it because of This alone.
  KEY_CODE_PROTOCOL foreign = *Kc;
  EXPECT_EQ(foreign.ReadKeyCode(&foreign, &probe), EFI_INVALID_PARAMETER);
}

// Each row gives a keystroke and the EFI_KEY number expected for it. 'a' and Shift+'A' both give
// 32, since the number names the key and not the character. The euro sign 0x20AC and F13 have no
// place on the layout and give 0, yet are still delivered as records.
TEST_F(KeyCodeTest, RecordsCarryStateAndThePhysicalKey) {
  const UINT32 V = EFI_SHIFT_STATE_VALID;
  struct Case {
    EFI_KEY_DATA In;
    UINT32 EfiKey;
  } cases[] = {
      {Key(0, u'a'), 32},      {Key(0, u'A', EFI_LEFT_SHIFT_PRESSED), 32}, {Key(0, u'q'), 49},
      {Key(0, u'1'), 69},      {Key(0, u'`'), 68},     {Key(0, u'='), 80},      {Key(0, u'/'), 25},
      {Key(0, u'z'), 16},      {Key(0, u'\''), 42},    {Key(0, u' '), 3},       {Key(0, CHAR_CARRIAGE_RETURN), 13},
      {Key(0, CHAR_TAB), 48},  {Key(0, CHAR_BACKSPACE), 81}, {Key(SCAN_ESC, 0), 89}, {Key(SCAN_F1, 0), 90},
      {Key(SCAN_F10, 0), 99},  {Key(SCAN_F12, 0), 101}, {Key(SCAN_UP, 0), 27},  {Key(SCAN_DELETE, 0), 62},
      {Key(SCAN_PAGE_DOWN, 0), 64}, {Key(0, u'x', EFI_LEFT_CONTROL_PRESSED), 17}, {Key(0, 0x20AC), 0},
      {Key(SCAN_F13, 0), 0},
  };
  for (const Case& c : cases) {
    // One push and one read per row keep the queue empty between rows, so a failing row cannot
    // shift the results of those after it.
    ASSERT_TRUE(Con->PushKey(c.In));
    KEY_CODE_DATA rec{};
    ASSERT_EQ(Kc->ReadKeyCode(Kc, &rec), EFI_SUCCESS);
    EXPECT_EQ(rec.Key.ScanCode, c.In.Key.ScanCode);
    // Ctrl+x must stay 'x' here, where ToSimpleInputKey would turn it into 0x18.
    EXPECT_EQ(rec.Key.UnicodeChar, c.In.Key.UnicodeChar) << "no control-character folding";
    EXPECT_EQ(rec.KeyShiftState, V | c.In.KeyState.KeyShiftState);
    EXPECT_EQ(rec.KeyToggleState, EFI_TOGGLE_STATE_VALID);
    EXPECT_EQ(rec.EfiKey, c.EfiKey) << "scan " << c.In.Key.ScanCode << " char " << c.In.Key.UnicodeChar;
  }
}

TEST_F(KeyCodeTest, LoneModifiersOnlyWhileTheStateIsExposed) {
  Con->PushKey(Key(0, 0, EFI_LEFT_SHIFT_PRESSED));
  // The queue is not empty here, but the event must agree with what ReadKeyCode would return, and
  // that is EFI_NOT_READY.
  EXPECT_EQ(Bs->CheckEvent(Kc->WaitForKeyCode), EFI_NOT_READY) << "a lone modifier is no key for a hidden state";
  Con->PushKey(Key(0, u'k'));
  EXPECT_EQ(Bs->CheckEvent(Kc->WaitForKeyCode), EFI_SUCCESS);
  KEY_CODE_DATA rec{};
  // A single read drops the lone shift and returns the 'k' behind it, which leaves nothing for the
  // event check that follows.
  ASSERT_EQ(Kc->ReadKeyCode(Kc, &rec), EFI_SUCCESS);
  EXPECT_EQ(rec.Key.UnicodeChar, u'k') << "the lone shift is passed over";
  EXPECT_EQ(Bs->CheckEvent(Kc->WaitForKeyCode), EFI_NOT_READY);

  // EXPOSED alone is refused: the state must also carry EFI_TOGGLE_STATE_VALID.
  EXPECT_EQ(SetState(EFI_KEY_STATE_EXPOSED), EFI_UNSUPPORTED) << "no VALID bit";
  ASSERT_EQ(SetState(EFI_TOGGLE_STATE_VALID | EFI_KEY_STATE_EXPOSED), EFI_SUCCESS);
  Con->PushKey(Key(0, 0, EFI_RIGHT_CONTROL_PRESSED));
  EXPECT_EQ(Bs->CheckEvent(Kc->WaitForKeyCode), EFI_SUCCESS);
  ASSERT_EQ(Kc->ReadKeyCode(Kc, &rec), EFI_SUCCESS);
  EXPECT_EQ(rec.Key.ScanCode, 0);
  EXPECT_EQ(rec.Key.UnicodeChar, 0);
  EXPECT_EQ(rec.KeyShiftState, EFI_SHIFT_STATE_VALID | EFI_RIGHT_CONTROL_PRESSED);
  EXPECT_TRUE(rec.KeyToggleState & EFI_KEY_STATE_EXPOSED);
  // With no scan code or character to go by, the key number comes from the shift state: 7 for
  // right Ctrl here, 14 for left Shift in the scripted test.
  EXPECT_EQ(rec.EfiKey, 7u);

  // A valid state without the EXPOSED bit switches the shift-only records off again.
  ASSERT_EQ(SetState(EFI_TOGGLE_STATE_VALID), EFI_SUCCESS);
  Con->PushKey(Key(0, 0, EFI_LEFT_ALT_PRESSED));
  EXPECT_EQ(Kc->ReadKeyCode(Kc, &rec), EFI_NOT_READY) << "hidden again";
  EXPECT_EQ(Kc->SetState(Kc, nullptr), EFI_INVALID_PARAMETER);
}

// The script's shift must come as a record of its own ahead of F2, which needs the state exposed
// before the script runs.
TEST_F(KeyCodeTest, ScriptedShiftArrivesAsAShiftOnlyRecord) {
  ASSERT_EQ(SetState(EFI_TOGGLE_STATE_VALID | EFI_KEY_STATE_EXPOSED), EFI_SUCCESS);
  Script script;
  std::string error;
  ASSERT_TRUE(Script::Parse("wait 5\nkey shift\nkey F2\n", "t", &script, &error)) << error;
  Con->RunScript(script);
  // Stall takes microseconds, so this passes 20 ms of virtual time for the script to get through
  // its wait and both keys.
  Bs->Stall(20000);
  KEY_CODE_DATA rec{};
  ASSERT_EQ(Kc->ReadKeyCode(Kc, &rec), EFI_SUCCESS);
  EXPECT_EQ(rec.KeyShiftState, EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED);
  EXPECT_EQ(rec.Key.UnicodeChar, 0);
  EXPECT_EQ(rec.EfiKey, 14u);
  EXPECT_EQ(rec.KeyToggleState, EFI_TOGGLE_STATE_VALID | EFI_KEY_STATE_EXPOSED);
  ASSERT_EQ(Kc->ReadKeyCode(Kc, &rec), EFI_SUCCESS);
  EXPECT_EQ(rec.Key.ScanCode, SCAN_F2);
}

// One key is queued before the lock and one is pushed after it. Neither may reach the reader or
// signal the event.
TEST_F(KeyCodeTest, LockedInputReachesNoReader) {
  Con->PushKey(Key(0, u'a'));
  EFI_CONSOLE_CONTROL_PROTOCOL* cc = Con->ConsoleControl();
  // LockStdIn takes a non-const CHAR16*, hence the cast on the literal.
  ASSERT_EQ(cc->LockStdIn(cc, const_cast<CHAR16*>(u"pw")), EFI_SUCCESS);
  Con->PushKey(Key(0, u'b'));
  KEY_CODE_DATA rec{};
  EXPECT_EQ(Kc->ReadKeyCode(Kc, &rec), EFI_NOT_READY);
  EXPECT_EQ(Bs->CheckEvent(Kc->WaitForKeyCode), EFI_NOT_READY);
}

}  // namespace
}  // namespace emu
