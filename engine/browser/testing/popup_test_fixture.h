// Test fixture of the engine's text-mode popups: the text screen of the
// POST screen tests, the driver's own strings in "en-US", a queue of key
// records served by the key-code reader of the console-input handle, and
// helpers that read the pending screen back as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/browser/action_reader.h"
#include "engine/post/testing/key_code_test_support.h"
#include "engine/post/testing/text_screen_test_fixture.h"

namespace popuptest {

// Scan codes and characters of the keys the tests press.
inline KEY_CODE_DATA Up() { return keytest::Key(0x01, 0); }
inline KEY_CODE_DATA Down() { return keytest::Key(0x02, 0); }
inline KEY_CODE_DATA Right() { return keytest::Key(0x03, 0); }
inline KEY_CODE_DATA Left() { return keytest::Key(0x04, 0); }
inline KEY_CODE_DATA Home() { return keytest::Key(0x05, 0); }
inline KEY_CODE_DATA End() { return keytest::Key(0x06, 0); }
inline KEY_CODE_DATA Esc() { return keytest::Key(0x17, 0); }
inline KEY_CODE_DATA Enter() { return keytest::Key(0, 0x0D); }
inline KEY_CODE_DATA Tab() { return keytest::Key(0, 0x09); }
inline KEY_CODE_DATA Backspace() { return keytest::Key(0, 0x08); }
inline KEY_CODE_DATA Char(CHAR16 C) { return keytest::Key(0, C); }

// The keys of a user typing one key at a time: after each key served the
// next read finds none (so the popups' drop of type-ahead keeps the rest).
struct PacedKeyCode : keytest::FakeKeyCode {
  bool Gap = false;
  static EFI_STATUS EFIAPI PacedRead(KEY_CODE_PROTOCOL* This, KEY_CODE_DATA* Data) {
    auto* self = static_cast<PacedKeyCode*>(reinterpret_cast<keytest::FakeKeyCode*>(This));
    if (self->Gap) {
      self->Gap = false;
      ++self->Reads;
      return EFI_NOT_READY;
    }
    EFI_STATUS status = Read(This, Data);
    self->Gap = status == EFI_SUCCESS;
    return status;
  }
  PacedKeyCode(EFI_BOOT_SERVICES* B, EFI_SYSTEM_TABLE* S) : FakeKeyCode(B, S) { Protocol.ReadKeyCode = PacedRead; }
};

class PopupTest : public posttest::PostScreenTest {
 protected:
  PacedKeyCode* Keys = nullptr;

  void SetUp() override {
    PostScreenTest::SetUp();
    Keys = new PacedKeyCode(P.bs(), P.st());
    RegisterEngineStrings();
    PostState = 3;
  }
  void TearDown() override {
    ActionReaderRelease(&gPopupActionReader);
    delete Keys;
    EngineHiiHandle = nullptr;
    PostState = 0;
    PostScreenTest::TearDown();
  }
  void Press(const KEY_CODE_DATA& Key) { Keys->Push(Key); }
  void Press(std::initializer_list<KEY_CODE_DATA> List) {
    for (const KEY_CODE_DATA& k : List) Keys->Push(k);
  }
  // The pending screen as UTF-8 lines (box-drawing characters included).
  static std::string Row(UINTN RowIndex) {
    std::u16string row = PendingRow(RowIndex);
    std::string out;
    for (char16_t c : row) {
      if (c < 0x80) {
        out += (char)c;
      } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
      } else {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
      }
    }
    return out;
  }
  // The row that holds Text first, or -1.
  static int FindRow(const std::string& Text) {
    for (UINTN r = 0; r < gTextRows; ++r)
      if (Row(r).find(Text) != std::string::npos) return (int)r;
    return -1;
  }
  static UINTN CountCells(UINTN RowIndex, char16_t Character) {
    std::u16string row = PendingRow(RowIndex);
    UINTN n = 0;
    for (char16_t c : row) n += c == Character;
    return n;
  }
};

}  // namespace popuptest
