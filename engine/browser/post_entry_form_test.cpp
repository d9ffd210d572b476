// Tests of the POST entry form and the pop-up edit under it: character
// classes, lengths, navigation, acceptance, escape and the size checks.
#include "engine/browser/popup_edit.h"
#include "engine/browser/testing/popup_test_fixture.h"
#include "engine/post/post_popups.h"

namespace {

using namespace popuptest;

// Queues keys, runs the entry form on them, and checks the returned status and the caller's
// buffers; later tests drive the pop-up edit directly through its Methods table. The form reads
// its keys while it runs, so each form test presses the keys first and then makes the call. The
// edit tests skip the form: they build a string opcode by hand, wrap it in a CONTROL_RECORD, and
// pass key actions to HandleAction. Their callback is static and writes through the shared Result
// pointer, which has to point at a live EditResult before keys are fed.
constexpr EFI_STRING_ID kTitle = 0x25;  // "Load Optimized Defaults"
constexpr EFI_STRING_ID kOk = 0x38, kCancel = 0x39;

class EntryFormTest : public PopupTest {
 protected:
  // Sixteen units leave room for the terminator after the longest text accepted here, which is 8
  // characters.
  CHAR16 First[16] = {};
  CHAR16 Second[16] = {};
  // Starts from a zeroed field, so members not set here are 0. Text is stored as a pointer, which
  // is how the form's result ends up in the test's own array.
  POST_ENTRY_FIELD Field(EFI_STRING_ID Prompt, UINT8 Max, UINT8 Class, CHAR16* Text, UINT8 Password = 0) {
    POST_ENTRY_FIELD f = {};
    f.PromptId = Prompt;
    f.MaxLength = Max;
    f.CharacterClass = Class;
    f.Password = Password;
    f.Text = Text;
    return f;
  }
};

// Nonzero accepts the character. The table below passes this to every case, but only the
// by-callback case types a q.
UINTN EFIAPI RefuseQ(UINTN, CHAR16 Character, const CHAR16*) { return Character != u'q'; }

TEST_F(EntryFormTest, FieldsTakeWhatTheirClassAndLengthAllow) {
  struct Case {
    const char* Name;
    UINT8 Class;
    UINT8 Max;
    std::vector<KEY_CODE_DATA> Keys;
    const char16_t* Expected;
  } cases[] = {
      {"digits ignore letters", POST_ENTRY_DIGITS, 8, {Char(u'1'), Char(u'a'), Char(u'2')}, u"12"},
      {"digits ignore punctuation", POST_ENTRY_DIGITS, 8, {Char(u'!'), Char(u'3')}, u"3"},
      {"letters ignore digits", POST_ENTRY_LETTERS, 8, {Char(u'1'), Char(u'a'), Char(u'Z')}, u"aZ"},
      {"letters and digits", POST_ENTRY_LETTERS_AND_DIGITS, 8, {Char(u'a'), Char(u'1'), Char(u'-')}, u"a1"},
      {"the callback decides", POST_ENTRY_BY_CALLBACK, 8, {Char(u'q'), Char(u'r')}, u"r"},
      {"any class", 0, 8, {Char(u'-'), Char(u'x')}, u"-x"},
      {"never past the maximum", 0, 3, {Char(u'a'), Char(u'b'), Char(u'c'), Char(u'd')}, u"abc"},
      {"backspace reaches a digits field", POST_ENTRY_DIGITS, 8, {Char(u'1'), Char(u'2'), Backspace()}, u"1"},
      {"backspace on an empty text", POST_ENTRY_DIGITS, 8, {Backspace(), Char(u'4')}, u"4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share First. Without the clearing, the "12" of the first case would be the
    // starting text of the second.
    MemZero(First, sizeof(First));
    POST_ENTRY_FIELD fields[1] = {Field(kOk, c.Max, c.Class, First)};
    for (const KEY_CODE_DATA& k : c.Keys) Press(k);
    // The form has a single field, so this Enter is on the last field and accepts the form.
    Press(Enter());
    EXPECT_EQ(ShowPostEntryForm(EngineHiiHandle, kTitle, fields, 1, RefuseQ), EFI_SUCCESS);
    EXPECT_EQ(std::u16string((char16_t*)First), std::u16string(c.Expected));
  }
}

TEST_F(EntryFormTest, EnterMovesOnAndAcceptsAfterTheLastField) {
  // Text already in the buffer is kept and typing goes on after it, which is why the expected
  // result starts with x.
  First[0] = u'x';
  POST_ENTRY_FIELD fields[2] = {Field(kOk, 4, 0, First), Field(kCancel, 4, 0, Second, 1)};
  // The first field grows to "xa", Enter moves on, "pw" goes to the second, Up returns to the
  // first and b makes it "xab". Down then puts the last Enter on the second field, where it
  // accepts.
  Press({Char(u'a'), Enter(), Char(u'p'), Char(u'w'), Up(), Char(u'b'), Down(), Enter()});
  EXPECT_EQ(ShowPostEntryForm(EngineHiiHandle, kTitle, fields, 2, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::u16string((char16_t*)First), u"xab");
  EXPECT_EQ(std::u16string((char16_t*)Second), u"pw");
  EXPECT_EQ(FindRow("Load Optimized Defaults"), -1) << "the screen under the form is back";
}

TEST_F(EntryFormTest, EscapeLeavesTheBuffers) {
  First[0] = u'x';
  POST_ENTRY_FIELD fields[1] = {Field(kOk, 4, 0, First)};
  // The typed a would make "xa". Escape has to leave the caller's buffer at "x", so edits may not
  // remain there unless the form is accepted.
  Press({Char(u'a'), Esc()});
  EXPECT_EQ(ShowPostEntryForm(EngineHiiHandle, kTitle, fields, 1, nullptr), EFI_ABORTED);
  EXPECT_EQ(std::u16string((char16_t*)First), u"x");
}

TEST_F(EntryFormTest, RefusedFormsDrawNothing) {
  // These three fields are each wrong in one way: a maximum of 255 characters, a null text and a
  // maximum of 0.
  POST_ENTRY_FIELD wide[1] = {Field(kOk, 255, 0, First)};
  POST_ENTRY_FIELD noText[1] = {Field(kOk, 4, 0, nullptr)};
  POST_ENTRY_FIELD noLength[1] = {Field(kOk, 0, 0, First)};
  struct Case {
    const char* Name;
    EFI_HII_HANDLE Handle;
    EFI_STRING_ID Title;
    POST_ENTRY_FIELD* Fields;
    EFI_STATUS Status;
  } cases[] = {
      {"wider than the screen", EngineHiiHandle, kTitle, wide, EFI_UNSUPPORTED},
      {"no handle", nullptr, kTitle, wide, EFI_UNSUPPORTED},
      {"no title text", EngineHiiHandle, 0xFFFF, noLength + 0, EFI_INVALID_PARAMETER},
      {"a field without text", EngineHiiHandle, kTitle, noText, EFI_INVALID_PARAMETER},
      {"a field without length", EngineHiiHandle, kTitle, noLength, EFI_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ShowPostEntryForm(c.Handle, c.Title, c.Fields, 1, nullptr), c.Status);
    EXPECT_EQ(FindRow("Load Optimized Defaults"), -1);
    // No key was read either, so the refusal comes before the form waits for input.
    EXPECT_EQ(Keys->Reads, 0);
  }
  POST_ENTRY_FIELD ok[1] = {Field(kOk, 4, 0, First)};
  // The table gives the same title id together with a zero-length field and expects
  // EFI_INVALID_PARAMETER. With a good field the answer is EFI_UNSUPPORTED, so a bad field takes
  // precedence over a missing title.
  EXPECT_EQ(ShowPostEntryForm(EngineHiiHandle, 0xFFFF, ok, 1, nullptr), EFI_UNSUPPORTED) << "no title";
}

TEST_F(PopupTest, PopupEditMasksAPasswordAndNeverWrapsIt) {
  // The bytes after opcode and length are the prompt id, low byte first: 0x38, 0 is string 0x0038.
  UINT8 opcode[kIfrStringLength] = {kIfrStringOpcode, (UINT8)kIfrStringLength, 0x38, 0};
  opcode[kIfrStringMaxSizeOffset] = 12;
  CONTROL_RECORD record = {};
  record.HiiHandle = (UINT64)(UINTN)EngineHiiHandle;
  record.Flags = CONTROL_FLAG_PARSED;
  record.Opcode = (UINT64)(UINTN)opcode;
  CONTROL_OBJECT* edit = nullptr;
  ASSERT_EQ(PopupEditCreate(&edit), EFI_SUCCESS);
  // Text and password mode are set before Initialize, yet the limit of 12 still has to apply: the
  // 20 characters given are cut to the 12 of "secret-text-".
  PopupEditSetText(edit, u"secret-text-too-long");
  PopupEditSetPasswordMode(edit, TRUE);
  ASSERT_EQ(edit->Methods->Initialize(edit, &record), EFI_SUCCESS);
  auto* pe = (POPUP_EDIT_OBJECT*)edit;
  EXPECT_EQ(std::u16string((char16_t*)pe->Text), u"secret-text-") << "cut to the maximum";
  ASSERT_EQ(edit->Methods->Draw(edit), EFI_SUCCESS);
  int row = FindRow("************");
  ASSERT_GE(row, 0) << "one mask character per character, on one line";
  EXPECT_EQ(FindRow("secret"), -1);
  // Thirteen mask characters would mean that the cut text and the drawn mask differ in length.
  EXPECT_EQ(FindRow("*************"), -1);
  // Pointer and length are taken before the first Destroy, so the checks after it can look at the
  // same buffer.
  CHAR16* text = pe->Text;
  UINTN length = PopupEditLength(pe);
  edit->Methods->Destroy(edit, FALSE);
  EXPECT_EQ(length, 12u);
  // Reading through text is valid only because Destroy with FALSE keeps the buffer. After the call
  // with TRUE neither text nor pe may be used.
  EXPECT_NE(text[0], 0) << "kept until the record is released";
  edit->Methods->Destroy(edit, TRUE);
}

}  // namespace

namespace {

using namespace popuptest;

// WithData describes the latest call, while Text keeps the last value that came with data, so an
// escape does not clear it.
struct EditResult {
  int Calls = 0;
  bool WithData = false;
  std::u16string Text;
};

class PopupEditTest : public PopupTest {
 protected:
  // Record stores the address of this array as an integer. Both are fixture members so that they
  // outlive Make.
  UINT8 Opcode[kIfrStringLength] = {kIfrStringOpcode, (UINT8)kIfrStringLength, 0x38, 0};
  CONTROL_RECORD Record = {};
  CALLBACK_DATA_VALUE Data = {};
  // The callback is registered with a null container and has no other way to find the test's
  // result.
  static inline EditResult* Result = nullptr;
  static EFI_STATUS Callback(VOID*, CONTROL_OBJECT*, VOID* CallbackData) {
    ++Result->Calls;
    auto* data = static_cast<CALLBACK_DATA_VALUE*>(CallbackData);
    Result->WithData = data != nullptr;
    if (data != nullptr) Result->Text = (const char16_t*)data->Value;
    return EFI_SUCCESS;
  }
  // Max is written into the one shared Opcode, so a second Make changes the opcode that an earlier
  // edit was built from. Destroy the first edit before making another.
  CONTROL_OBJECT* Make(const CHAR16* Text, UINT8 Max) {
    Opcode[kIfrStringMaxSizeOffset] = Max;
    Record.HiiHandle = (UINT64)(UINTN)EngineHiiHandle;
    Record.Flags = CONTROL_FLAG_PARSED;
    Record.Opcode = (UINT64)(UINTN)Opcode;
    CONTROL_OBJECT* edit = nullptr;
    EXPECT_EQ(PopupEditCreate(&edit), EFI_SUCCESS);
    PopupEditSetText(edit, Text);
    EXPECT_EQ(edit->Methods->Initialize(edit, &Record), EFI_SUCCESS);
    edit->Methods->SetCallback(edit, nullptr, Callback, &Data);
    return edit;
  }
  // Feeds Keys through the edit's HandleAction.
  void Feed(CONTROL_OBJECT* Edit, std::initializer_list<KEY_CODE_DATA> List) {
    ACTION_READER* reader = nullptr;
    ASSERT_EQ(ActionReaderCreate(&reader), EFI_SUCCESS);
    for (const KEY_CODE_DATA& k : List) {
      // The reader is reused for the whole list, so the previous action is cleared before the next
      // key is filled in.
      ActionReaderClearAction(reader);
      reader->Action.Kind = ACTION_KIND_KEY;
      reader->Action.Data.Key = k;
      EXPECT_EQ(Edit->Methods->HandleAction(Edit, reader), EFI_SUCCESS);
    }
    reader->Action.Kind = ACTION_KIND_TIMER;
    EXPECT_EQ(Edit->Methods->HandleAction(Edit, reader), EFI_UNSUPPORTED) << "timer actions are not the edit's";
    ActionReaderRelease(&reader);
  }
};

TEST_F(PopupEditTest, EnterCommitsAndEscapePutsTheTextBack) {
  EditResult result;
  Result = &result;
  CONTROL_OBJECT* edit = Make(u"ab", 4);
  // The text "ab" takes c and d and is then at its maximum of 4, so e is dropped before Enter
  // reports "abcd".
  Feed(edit, {Char(u'c'), Char(u'd'), Char(u'e'), Enter()});
  EXPECT_EQ(result.Calls, 1);
  EXPECT_TRUE(result.WithData);
  EXPECT_EQ(result.Text, u"abcd") << "never past the maximum";
  // Two backspaces and z give "abz". Escape goes back to "abcd", the text of the last Enter, and
  // not to the "ab" the edit was made with.
  Feed(edit, {Backspace(), Backspace(), Char(u'z'), Esc()});
  EXPECT_EQ(result.Calls, 2);
  EXPECT_FALSE(result.WithData) << "escape calls back with no data";
  EXPECT_EQ(std::u16string((const char16_t*)((POPUP_EDIT_OBJECT*)edit)->Text), u"abcd") << "the text before the edit";
  edit->Methods->Destroy(edit, TRUE);
  CONTROL_OBJECT* empty = Make(nullptr, 4);
  // Text still holds "abcd" from the first edit, so finding it empty afterwards shows that this
  // Enter did report.
  Feed(empty, {Backspace(), Enter()});
  EXPECT_EQ(result.Text, u"") << "backspace on an empty text changes nothing";
  empty->Methods->Destroy(empty, TRUE);
  // result is a local, so the static pointer is cleared before it goes out of scope.
  Result = nullptr;
}

}  // namespace
