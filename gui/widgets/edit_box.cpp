// CEditBox: construction, the limit, text, property and key rules, the
// commits and the colour rule.
#include "gui/widgets/edit_box.h"

#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/hover_mark.h"
#include "gui/widgets/question_data.h"
#include "gui/widgets/typed_value.h"

// Turns a stored value into text, lets keys change a copy of it, and hands the result to the owner
// as an event on commit. SetValueKind derives the limits from the question data and has to run
// before SetValueData, which sizes the edit buffer by them. Typing changes the edit buffer and
// EditLength, ShowEdit brings them to the label, and ValueText stays behind as the text to go back
// to. An event can end with the box destroyed, so the helpers hand a FALSE upward and their
// callers return without touching a member.
UINT32 gStepKeyState = 0;
const EDIT_BOX_SERVICES* gEditBoxServices = nullptr;

namespace {

constexpr INT32 kLabelTextSize = 20;
constexpr UINT32 kEditFill = 0x33FFFFFF;
constexpr UINT32 kKindString = 105;
constexpr UINT32 kKindPassword = 114;
// An owner writes this character into the event's slot to refuse a password key; OfferKey takes a
// 0 in the same way.
constexpr CHAR16 kRefused = 0x2000;

// The key actions that OnKey tells apart. A printable key with another number, such as the 15 that
// the tests send for digits, goes through the default branch as typed text.
enum : UINT32 {
  kKeyLeft = 1, kKeyDown = 4, kKeyTab = 7, kKeyEnter = 9, kKeyPlus = 10, kKeyMinus = 11, kKeyBackspace = 12,
  kKeyLetter = 14, kKeySpace = 24,
};

// Compared as whole values, not as bits. A number with any other flags keeps its earlier lengths
// in SetValueKind and stores no typed digits.
enum : UINT8 { kFlagsSigned = 0, kFlagsUnsigned = 16, kFlagsHex = 32 };

// Clears the Count characters of a buffer that held a secret before it is
// freed.
VOID WipeAndFree(CHAR16** Buffer, UINTN Count) {
  if (*Buffer != nullptr) {
    // The writes go through a volatile pointer, since a compiler may drop plain stores to memory
    // that is freed right afterwards.
    volatile CHAR16* Bytes = *Buffer;
    for (UINTN Index = 0; Index < Count; Index++) Bytes[Index] = 0;
  }
  FreePoolAndClear(Buffer);
}

// Moves the sign bit of a Width-byte value up to bit 63 and shifts it back arithmetically, which
// fills the upper bits with it. For 0xFB and a width of 1 the shift is 56 and the result is -5 as
// 64 bits. Width 0 is returned early because a shift by 64 is undefined.
UINT64 SignExtend(UINT64 Value, UINT32 Width) {
  if (Width >= 8 || Width == 0) return Value;
  UINT32 Shift = 64 - 8 * Width;
  return static_cast<UINT64>(static_cast<INT64>(Value << Shift) >> Shift);
}

// Keeps the low Width bytes: 0x1FB with a width of 1 is masked with 0xFF and gives 0xFB. A width
// of 8 is handled apart, since shifting by 64 to build its mask is undefined.
UINT64 Truncate(UINT64 Value, UINT32 Width) {
  return Width >= 8 ? Value : Value & ((UINT64{1} << (8 * Width)) - 1);
}

}  // namespace

CEditBox::CEditBox(CView* Parent) : CControl(Parent) {
  if (ContentView != nullptr) {
    Label = new CTextLabel(ContentView);
  }
  if (Label != nullptr) {
    Label->Release();  // the label lives as long as its view
    Label->TextSize = GuiScaleSigned(kLabelTextSize, GuiScaleY);
    Label->TextVAlign = kLabelAlignStart;
    if (Label->GetView() != nullptr) Label->GetView()->RequestLayout();
  }
  // ApplyStateColours compares with these two, so they have to hold what the box starts with; a
  // layout is then asked for only once a state brings other colours.
  FrameColour = StateFrameColours[0];
  FillColour = kEditFill;
  if (View != nullptr) {
    View->SetBoxFill(TRUE);
    View->SetBoxFrame(TRUE);
    View->SetBoxGlow(TRUE);
  }
}

CEditBox::~CEditBox() { FreeBuffers(); }

VOID CEditBox::FreeEditBuffers() {
  // The count is BufferLength and not MaxLength, because SetValueKind may have changed MaxLength
  // since the buffers were made. The extra character is the terminator.
  WipeAndFree(&EditBuffer, BufferLength + 1u);
  WipeAndFree(&MaskBuffer, BufferLength + 1u);
  // With a length of 0 Room() gives 0 as well, so nothing can be stored until SetValueData makes
  // new buffers.
  BufferLength = 0;
}

VOID CEditBox::FreeValueText() {
  if (IsPassword()) {
    // No length is kept beside ValueText, so the count to wipe is taken from its terminator.
    WipeAndFree(&ValueText, WideStrLen(ValueText));
  } else {
    FreePoolAndClear(&ValueText);
  }
}

VOID CEditBox::FreeBuffers() {
  FreeEditBuffers();
  FreeValueText();
}

// A buffer made for 4 characters still gives 4 after the limits have grown to 40, and limits that
// shrank below the buffer count at once.
UINT16 CEditBox::Room() const { return MaxLength < BufferLength ? MaxLength : BufferLength; }

CView* CEditBox::Reserved53() { return Label != nullptr ? Label->GetView() : nullptr; }

// Kinds 101 to 104 are unsigned and 110 to 113 signed, each of 1, 2, 4 and 8 bytes. Other methods
// tell the signed ones by ValueKind >= 110 alone, which means something only for a number, since
// the password kind 114 passes that test too.
BOOLEAN CEditBox::IsNumber() const { return (ValueKind >= 101 && ValueKind <= 104) || (ValueKind >= 110 && ValueKind <= 113); }
BOOLEAN CEditBox::IsPassword() const { return ValueKind == kKindPassword; }
BOOLEAN CEditBox::IsString() const { return ValueKind == kKindString; }

// Callers take FALSE to mean that the box is gone: after it they may use their locals but no
// member.
BOOLEAN CEditBox::Raise(UINT32 Code, VOID* Extra) {
  return RaiseControlEvent(this, Code, Extra, RaiseGuard::CallbackOnly);
}

VOID CEditBox::ClosePanel() {
  if (gEditBoxServices != nullptr && gEditBoxServices->CloseInputPanel != nullptr) {
    gEditBoxServices->CloseInputPanel();
  }
}

// --- Limits. ------------------------------------------------------------------

BOOLEAN CEditBox::NumberLimits(UINT64* Minimum, UINT64* Maximum, UINT32* Step) const {
  // Read through the common type first, because Kind decides which numeric layout the pointer
  // really has.
  const QUESTION_DATA* Holder = static_cast<const QUESTION_DATA*>(QuestionData);
  UINT32 Width = NumericKindWidth(ValueKind);
  if (Holder == nullptr || Width == 0) {
    return FALSE;
  }
  // The holder's kind must be of the value's width (204-207 signed and
  // 208-211 unsigned, 1 to 8 bytes).
  UINT32 Kind = Holder->Kind;
  // Each of the two ranges counts up in powers of two: kind 206 gives 1 << 2, so 4 bytes, and kind
  // 209 gives 1 << 1, so 2 bytes. Any other kind gives 0, which cannot equal Width here, so a
  // holder of another layout is never read as a numeric one.
  UINT32 HolderWidth = Kind >= 204 && Kind <= 207 ? (1u << (Kind - 204)) : Kind >= 208 && Kind <= 211 ? (1u << (Kind - 208)) : 0;
  if (HolderWidth != Width) {
    return FALSE;
  }
  switch (Width) {
    case 1: {
      auto* H = static_cast<const QUESTION_DATA_NUMERIC8*>(QuestionData);
      *Minimum = H->Minimum; *Maximum = H->Maximum; *Step = H->Step;
      break;
    }
    case 2: {
      auto* H = static_cast<const QUESTION_DATA_NUMERIC16*>(QuestionData);
      *Minimum = H->Minimum; *Maximum = H->Maximum; *Step = H->Step;
      break;
    }
    case 4: {
      auto* H = static_cast<const QUESTION_DATA_NUMERIC32*>(QuestionData);
      *Minimum = H->Minimum; *Maximum = H->Maximum; *Step = H->Step;
      break;
    }
    // Only 8 bytes can arrive here: Width equals HolderWidth, which is 1, 2, 4 or 8 once 0 has
    // been turned away.
    default: {
      auto* H = static_cast<const QUESTION_DATA_NUMERIC64*>(QuestionData);
      *Minimum = H->Minimum; *Maximum = H->Maximum; *Step = H->Step;
      break;
    }
  }
  // The bounds were widened without their sign. A one-byte minimum of -5 arrives as 251 and
  // becomes -5 again here, in the 64-bit form that InRange and StepNumber cast to INT64.
  if (ValueKind >= 110) {
    *Minimum = SignExtend(*Minimum, Width);
    *Maximum = SignExtend(*Maximum, Width);
  }
  return TRUE;
}

// Both bounds belong to the range. A signed kind needs the signed comparison: for -5..100 the bits
// of -5 are a huge unsigned number, and an unsigned test would find no value between the two.
BOOLEAN CEditBox::InRange(UINT64 Value, UINT64 Minimum, UINT64 Maximum) const {
  if (ValueKind >= 110) {
    INT64 V = static_cast<INT64>(Value);
    return V >= static_cast<INT64>(Minimum) && V <= static_cast<INT64>(Maximum);
  }
  return Value >= Minimum && Value <= Maximum;
}

// Each early return keeps the earlier MinLength and MaxLength: no question data, a holder of
// another width, unknown display flags, or a text kind whose holder carries no lengths. A kind
// that is neither number nor text sets both to 0, and SetValueData then makes no edit buffer.
VOID CEditBox::SetValueKind(UINT32 Kind) {
  CControl::SetValueKind(Kind);
  if (IsPassword() && Label != nullptr && MaskBuffer == nullptr) {
    Label->SetText(u"");  // a text shown before the kind arrived is no mask
  }
  if (QuestionData == nullptr) {
    return;
  }
  if (IsNumber()) {
    const QUESTION_DATA_NUMERIC8* Any = static_cast<const QUESTION_DATA_NUMERIC8*>(QuestionData);
    UINT64 Minimum = 0;
    UINT64 Maximum = 0;
    UINT32 Step = 0;
    if (!NumberLimits(&Minimum, &Maximum, &Step)) {
      return;
    }
    // DisplayFlags follows fields whose size depends on the width, so it has to be read through
    // the layout that NumberLimits has just confirmed.
    UINT8 Flags = NumericKindWidth(Kind) == 1 ? Any->DisplayFlags
                  : NumericKindWidth(Kind) == 2 ? static_cast<const QUESTION_DATA_NUMERIC16*>(QuestionData)->DisplayFlags
                  : NumericKindWidth(Kind) == 4 ? static_cast<const QUESTION_DATA_NUMERIC32*>(QuestionData)->DisplayFlags
                                                : static_cast<const QUESTION_DATA_NUMERIC64*>(QuestionData)->DisplayFlags;
    DisplayFlags = Flags;
    if (Flags != kFlagsSigned && Flags != kFlagsUnsigned && Flags != kFlagsHex) {
      return;
    }
    // For a decimal 10..200 this counts 2 and 3 digits, and MaxLength becomes 3. MinLength is
    // recorded for a number as well, but CommitNumber does not test it.
    UINT16 MinDigits = CountValueDigits(&Minimum, sizeof(Minimum), Flags, Kind);
    UINT16 MaxDigits = CountValueDigits(&Maximum, sizeof(Maximum), Flags, Kind);
    MinLength = MinDigits;
    // Room for every number of the range: the longer of the two bounds,
    // and one digit at least (a bound of 0 counts no digits).
    MaxLength = MaxDigits > MinDigits ? MaxDigits : MinDigits;
    if (MaxLength == 0) MaxLength = 1;
  } else if (IsString() || IsPassword()) {
    // Another holder has no length fields, and reading it as QUESTION_DATA_LENGTH would take
    // unrelated bytes for limits.
    if (static_cast<const QUESTION_DATA*>(QuestionData)->Kind != kQuestionDataLength) {
      return;
    }
    const QUESTION_DATA_LENGTH* Lengths = static_cast<const QUESTION_DATA_LENGTH*>(QuestionData);
    MinLength = Lengths->MinLength;
    MaxLength = Lengths->MaxLength;
  } else {
    MinLength = 0;
    MaxLength = 0;
  }
}

// --- Text. --------------------------------------------------------------------

VOID CEditBox::ShowEdit() {
  if (Label == nullptr) {
    return;
  }
  // StoreCharacter and Backspace only move EditLength, so the terminator is written here, before
  // the label reads the buffer. EditLength stays at or below BufferLength, and the one character
  // allocated beyond that leaves room for the terminator.
  if (EditBuffer != nullptr) {
    EditBuffer[EditLength] = 0;
  }
  if (IsPassword()) {
    if (MaskBuffer != nullptr) {
      MaskBuffer[EditLength] = 0;
      Label->SetText(MaskBuffer);
    } else {
      // Without a mask buffer, for instance when its allocation gave nothing, the label is
      // emptied; the typed text is not used in its place.
      Label->SetText(u"");
    }
    return;
  }
  Label->SetText(EditBuffer != nullptr ? EditBuffer : u"");
}

// Copies ValueText back into the edit buffer, cut at Room(), and fills the mask to the same
// length. The label is left alone, so a caller that wants the text seen calls ShowEdit afterwards.
VOID CEditBox::RestoreValueText() {
  // Set before the checks, so that a box without a buffer or a value text counts as empty.
  EditLength = 0;
  if (EditBuffer == nullptr || ValueText == nullptr) {
    return;
  }
  for (; EditLength < Room() && ValueText[EditLength] != 0; EditLength++) {
    EditBuffer[EditLength] = ValueText[EditLength];
    if (MaskBuffer != nullptr) MaskBuffer[EditLength] = MaskCharacter;
  }
  EditBuffer[EditLength] = 0;
}

VOID CEditBox::SetValueData(VOID* Buffer, UINTN Size) {
  // The old bytes are wiped before the base class takes the new buffer, because ValueData and
  // ValueSize describe the new value from then on. When the same buffer is set again it is left
  // alone, or the value being set would be erased.
  if (IsPassword() && ValueData != nullptr && ValueData != Buffer) {
    volatile UINT8* Old = static_cast<UINT8*>(ValueData);
    for (UINTN Index = 0; Index < ValueSize; Index++) Old[Index] = 0;
  }
  CControl::SetValueData(Buffer, Size);
  FreeEditBuffers();
  if (ValueData != nullptr && Label != nullptr) {
    FreeValueText();
    ValueText = ValueToText(ValueData, ValueSize, ValueKind, DisplayFlags);
    // A MaxLength of 0 leaves the box without an edit buffer: the value is shown, but typing
    // stores nothing and Enter is not consumed. The sum MaxLength + 1 is computed as an int, so
    // 65535 does not wrap to 0.
    if (MaxLength != 0) {
      EditBuffer = static_cast<CHAR16*>(PoolAllocZeroed((MaxLength + 1) * sizeof(CHAR16)));
      // Set only once the buffer exists, so that Room() never promises space that was not
      // allocated.
      if (EditBuffer != nullptr) BufferLength = MaxLength;
      if (EditBuffer != nullptr && IsPassword()) {
        MaskBuffer = static_cast<CHAR16*>(PoolAllocZeroed((MaxLength + 1) * sizeof(CHAR16)));
      }
    }
    RestoreValueText();
    // A password reaches the label only through ShowEdit and its mask. Other kinds show the whole
    // ValueText, even where it is longer than the edit buffer.
    if (IsPassword()) {
      ShowEdit();
    } else {
      Label->SetText(ValueText != nullptr ? ValueText : u"");
    }
  }
  CView* LabelView = Reserved53();
  if (LabelView == nullptr || View == nullptr) {
    return;
  }
  // A label that sizes itself sets the size of the box, with the inset added on both sides.
  // OnHeightChanged and OnWidthChanged go the other way for a label of fixed size.
  if (LabelView->GetAutoHeight()) {
    View->SetHeight(LabelView->GetHeight() + 2 * ContentInsetY);
  }
  if (LabelView->GetAutoWidth()) {
    View->SetWidth(LabelView->GetWidth() + 2 * ContentInsetX);
  }
}

// --- Properties. --------------------------------------------------------------

VOID CEditBox::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  CView* LabelView = Reserved53();
  if (Label == nullptr || LabelView == nullptr) {
    return;
  }
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    UINT64 Value = 0;
    if (Entry->Tag == kPropTextFlag && PropertyReadUnsigned(Entry, 1, &Value)) {
      Label->TextVAlign = static_cast<INT32>(Value);
      LabelView->RequestLayout();
    } else if (Entry->Tag == kPropWidgetLength1 && PropertyReadUnsigned(Entry, 4, &Value)) {
      LabelView->SetX(static_cast<INT32>(Value));
    } else if (Entry->Tag == kPropAutoCommit) {
      AutoCommit = TRUE;
    }
  }
  Label->FontGuid = FontGuid;
  // A size or colour of 0 counts as not given and leaves the label as it is.
  if (FontSize != 0) {
    Label->TextSize = static_cast<INT32>(FontSize);
    LabelView->RequestLayout();
  }
  if (TextColour != 0) {
    LabelView->SetForegroundColour(TextColour);
  }
  // Takes over the view's present colour, because ApplyStateColours writes BackgroundColour back
  // when the box returns to its normal state.
  if (BackgroundColour == 0 && View != nullptr) {
    BackgroundColour = View->GetBackgroundColour();
  }
}

// --- Pointer and focus. -------------------------------------------------------

VOID CEditBox::OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) {
    return;
  }
  BOOLEAN Dragging = gEditBoxServices != nullptr && gEditBoxServices->InputPanelDragging != nullptr &&
                     gEditBoxServices->InputPanelDragging();
  if (!Dragging) {
    ClosePanel();
  }
  if (AutoCommit && Modified) {
    BOOLEAN Consumed = FALSE;
    // On FALSE the box is gone, so neither Modified nor the colours may be touched.
    if (!Commit(&Consumed)) return;
    Modified = FALSE;
  }
  ApplyStateColours();
}

VOID CEditBox::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) {
    return;
  }
  UINT32 Mode = 0;
  // Hexadecimal input needs letters and gets the full keyboard, as text does; decimal numbers get
  // the numeric one. A number with other flags leaves Mode at 0 and no panel is offered.
  if (!IsNumber() || DisplayFlags == kFlagsHex) {
    Mode = 3;
  } else if (DisplayFlags == kFlagsSigned || DisplayFlags == kFlagsUnsigned) {
    Mode = 1;
  }
  if (Mode != 0 && gEditBoxServices != nullptr && gEditBoxServices->OfferInputPanel != nullptr) {
    // The extra reference keeps the object valid during the call. If it is the only one left
    // afterwards, Release destroys the box, so the count is read before it and nothing of the box
    // is used after it.
    AddRef();
    gEditBoxServices->OfferInputPanel(this, Mode);
    BOOLEAN Alive = GetRefCount() > 1;
    Release();
    if (!Alive) return;
  }
  ApplyStateColours();
}

VOID CEditBox::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (MarkHoverEntered(this, X, Y, Buttons, Hit)) ApplyStateColours();
}

VOID CEditBox::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (MarkHoverLeft(this, X, Y, Buttons, Hit)) ApplyStateColours();
}

VOID CEditBox::OnSetFocus() {
  CControl::OnSetFocus();
  ApplyStateColours();
}

VOID CEditBox::OnKillFocus() {
  CControl::OnKillFocus();
  // Done before the auto commit below, so that an emptied box commits its old value and not an
  // empty text.
  if (EditLength == 0 && ValueText != nullptr) {
    RestoreValueText();
    ShowEdit();
  }
  if (AutoCommit && Modified) {
    BOOLEAN Consumed = FALSE;
    if (!Commit(&Consumed)) return;
    Modified = FALSE;
  }
  ApplyStateColours();
  ClosePanel();
}

VOID CEditBox::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) return;
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  CView* LabelView = Reserved53();
  if (LabelView != nullptr && !LabelView->GetAutoWidth()) LabelView->SetWidth(ContentView->GetWidth());
}

VOID CEditBox::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) return;
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  CView* LabelView = Reserved53();
  if (LabelView != nullptr && !LabelView->GetAutoHeight()) LabelView->SetHeight(ContentView->GetHeight());
}

VOID CEditBox::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  if (NewState == kControlStateHidden) {
    if (View != nullptr) View->SetVisible(FALSE);
    return;
  }
  ApplyStateColours();
}

// --- Commits. -----------------------------------------------------------------

BOOLEAN CEditBox::ParseNumber(const CHAR16* Text, UINT64* Value) const {
  // A typed number beyond 64 bits would wrap into another, possibly in-range
  // value: it is no number of this box.
  if (!NumberTextFits(Text, DisplayFlags)) {
    return FALSE;
  }
  // The result is a pool buffer that is read as a full 64-bit word and is freed here.
  VOID* Parsed = TextToValue(Text != nullptr ? Text : u"", ValueKind, DisplayFlags);
  if (Parsed == nullptr) {
    return FALSE;
  }
  *Value = *static_cast<UINT64*>(Parsed);
  PoolFree(Parsed);
  return TRUE;
}

// Makes Value both the value text and the edit text. On FALSE nothing has changed: the new text is
// made and measured before the old one is freed.
BOOLEAN CEditBox::TakeNumberText(UINT64 Value) {
  // A signed value arrives sign-extended to 64 bits; only the bytes of its own width are
  // formatted, so a one-byte -5 is passed on as 0xFB.
  UINT64 Stored = Truncate(Value, NumericKindWidth(ValueKind));
  CHAR16* Text = ValueToText(&Stored, sizeof(Stored), ValueKind, DisplayFlags);
  if (Text == nullptr) {
    return FALSE;
  }
  if (WideStrLen(Text) > Room() || EditBuffer == nullptr) {
    PoolFree(Text);
    return FALSE;
  }
  FreePoolAndClear(&ValueText);
  ValueText = Text;
  RestoreValueText();
  ShowEdit();
  return TRUE;
}

BOOLEAN CEditBox::CommitNumber() {
  UINT64 Minimum = 0;
  UINT64 Maximum = 0;
  UINT32 Step = 0;
  UINT64 Value = 0;
  BOOLEAN Limits = NumberLimits(&Minimum, &Maximum, &Step);
  // Whether a number may be committed is its range's and step's business
  // alone: a short text such as "7" of -5..100 is a valid entry.
  if (Limits && EditLength != 0 && ParseNumber(EditBuffer, &Value) && InRange(Value, Minimum, Maximum)) {
    // The distance from the minimum, which unsigned arithmetic also gets right for signed kinds: 7
    // with a minimum of -5 gives 12. With a minimum of 10 and a step of 5, a typed 123 has the
    // offset 113 and the remainder 3, and is lowered to 120. The result cannot fall below the
    // minimum, and a step of 0 skips the division.
    UINT64 Offset = Value - Minimum;
    if (Step != 0 && Offset % Step != 0) {
      UINT64 Aligned = Value - Offset % Step;
      TakeNumberText(Aligned);
    }
    Modified = FALSE;
    CView* BoxView = View;
    UINT64 Committed = 0;
    // The text is parsed again because the alignment may have replaced it; the owner gets the
    // number that the box now holds. Without a callback or a focusable view no event is raised,
    // yet the commit still counts as done.
    if (EventCallback != nullptr && BoxView != nullptr && BoxView->GetFocusable() && ParseNumber(EditBuffer, &Committed)) {
      if (!Raise(kEventActivate, &Committed)) {
        return FALSE;
      }
      // Once the owner has seen the number, the edit text becomes the value text, so a later
      // restore or step starts from it. If the copy cannot be made, the old value text stays.
      UINTN Bytes = (EditLength + 1) * sizeof(CHAR16);
      CHAR16* Copy = static_cast<CHAR16*>(PoolAllocZeroed(Bytes));
      if (Copy != nullptr && EditBuffer != nullptr) {
        for (UINT16 Index = 0; Index < EditLength; Index++) Copy[Index] = EditBuffer[Index];
        FreePoolAndClear(&ValueText);
        ValueText = Copy;
      } else {
        FreePoolAndClear(&Copy);
      }
    }
    return TRUE;
  }
  // The error box runs its own modal loop: the box may be gone after it.
  if (gEditBoxServices != nullptr && gEditBoxServices->ShowRangeError != nullptr) {
    AddRef();
    gEditBoxServices->ShowRangeError(this);
    BOOLEAN Alive = GetRefCount() > 1;
    Release();
    if (!Alive) return FALSE;
  }
  Modified = FALSE;
  RestoreValueText();
  // TRUE although the number was refused: the result tells only that the box still exists. OnKey
  // then shows the restored text.
  return TRUE;
}

BOOLEAN CEditBox::Commit(BOOLEAN* Consumed) {
  *Consumed = TRUE;
  if (EditBuffer == nullptr) {
    *Consumed = FALSE;
    return TRUE;
  }
  EditBuffer[EditLength] = 0;
  if (IsPassword()) {
    // The focus moves on to the next field first.
    AddRef();
    BOOLEAN Moved = FALSE;
    // The Down key is offered to one ancestor view after another until one takes it. Consumed then
    // tells whether any did.
    for (CView* V = View != nullptr ? View->GetParent() : nullptr; V != nullptr && !Moved; V = V->GetParent()) {
      Moved = V->FireKey(kKeyDown);
    }
    BOOLEAN Alive = GetRefCount() > 1;
    Release();
    if (!Alive) return FALSE;
    *Consumed = Moved;
    if (ReportPassword && !Raise(kEventActivate, EditBuffer)) {
      return FALSE;
    }
  } else if (IsNumber()) {
    if (!CommitNumber()) return FALSE;
  } else {
    // A string commit does not replace ValueText. Unless the owner sets a new value, a later
    // refused text such as "x" with a minimum of 2 brings back the text of the last SetValueData.
    if (EditLength >= MinLength && EditLength <= MaxLength) {
      if (!Raise(kEventActivate, EditBuffer)) return FALSE;
    } else {
      RestoreValueText();
    }
  }
  ClosePanel();
  Modified = FALSE;
  return TRUE;
}

// --- Keys. --------------------------------------------------------------------

BOOLEAN CEditBox::OfferKey(UINT32 Action, CHAR16* Character, BOOLEAN* Alive) {
  // The 16-bit character at the start of a 32-bit slot, so that a reader
  // of a wider value stays inside it.
  UINT32 Slot = *Character;
  *Alive = Raise(Action, &Slot);
  CHAR16 Offered = static_cast<CHAR16>(Slot & 0xFFFF);
  // In each of these cases Character keeps its old value and the caller must not store it. Any
  // other character found in the slot is taken, so an owner may answer "a" with "b".
  if (!*Alive || Offered == 0 || Offered == kRefused) {
    return FALSE;
  }
  *Character = Offered;
  return TRUE;
}

BOOLEAN CEditBox::StoreCharacter(CHAR16 Character) {
  if (EditBuffer == nullptr || EditLength >= Room()) {
    return FALSE;  // never beyond the buffer
  }
  EditBuffer[EditLength] = Character;
  if (MaskBuffer != nullptr) MaskBuffer[EditLength] = MaskCharacter;
  EditLength++;
  return TRUE;
}

// Steps from ValueText and not from the edit text, so digits typed but not committed are dropped.
// The result is TRUE on each path; the caller has to look at Alive.
BOOLEAN CEditBox::StepNumber(INT32 Direction, BOOLEAN* Alive) {
  *Alive = Raise(kEventEditBegins, nullptr);
  if (!*Alive) return TRUE;
  UINT64 Minimum = 0;
  UINT64 Maximum = 0;
  UINT32 Step = 0;
  UINT64 Value = 0;
  if (!NumberLimits(&Minimum, &Maximum, &Step) || !ParseNumber(ValueText, &Value)) {
    return TRUE;
  }
  if (ValueKind < 110) {
    Value = Truncate(Value, NumericKindWidth(ValueKind));
  }
  UINT64 Next = Value;
  if (ValueKind >= 110) {
    INT64 V = static_cast<INT64>(Value);
    INT64 S = static_cast<INT64>(Step);
    // The bound is moved by the step instead of the value, so that a value near the end of the
    // 64-bit range does not overflow. A step that would pass the bound leaves Next at Value; it is
    // not cut to the bound.
    if (Direction > 0 && V <= static_cast<INT64>(Maximum) - S) Next = static_cast<UINT64>(V + S);
    if (Direction < 0 && V >= static_cast<INT64>(Minimum) + S) Next = static_cast<UINT64>(V - S);
  } else {
    // The first test in each line keeps the unsigned subtraction from wrapping. For 0..200 with a
    // step of 150, a value of 100 is above 200 - 150 = 50 and stays at 100; a value of 0 with "-"
    // fails Value >= Step and stays at 0.
    if (Direction > 0 && Maximum >= Step && Value <= Maximum - Step) Next = Value + Step;
    if (Direction < 0 && Value >= Step && Value - Step >= Minimum) Next = Value - Step;
  }
  TakeNumberText(Next);
  if (AutoCommit) {
    BOOLEAN Consumed = FALSE;
    *Alive = Commit(&Consumed);
  }
  return TRUE;
}

BOOLEAN CEditBox::OnKey(UINT32 Action) {
  if ((Action >= kKeyLeft && Action <= kKeyDown) || Action == kKeyTab) {
    return CControl::OnKey(Action);
  }
  BOOLEAN Alive = TRUE;
  BOOLEAN Consumed = FALSE;
  CHAR16 Character = GetLastUnicodeChar();
  UINT16 ScanCode = GetLastScanCode();
  switch (Action) {
    case kKeyEnter:
      if (EditBuffer == nullptr) return FALSE;
      if (!Commit(&Consumed)) return Consumed;
      // The commit may have aligned the number or restored the old text, so the label is brought
      // up to date.
      ShowEdit();
      return Consumed;
    case kKeyPlus:
    case kKeyMinus:
      if (IsPassword()) {
        if (ScanCode != 0 || EditLength >= MaxLength || EditBuffer == nullptr) return FALSE;
        // The action itself serves as the event code, so the owner sees 10 or 11 here and can
        // change or refuse the character.
        if (!OfferKey(Action, &Character, &Alive)) return FALSE;
        Consumed = StoreCharacter(Character);
        Modified = TRUE;
        break;
      }
      if (IsNumber()) {
        if (ValueText == nullptr) return FALSE;
        StepNumber(Action == kKeyPlus ? 1 : -1, &Alive);
        if (!Alive) return TRUE;
        Consumed = TRUE;
        break;
      }
      if (IsString() && AutoCommit) {
        UINT32 Bit = Action == kKeyPlus ? 1u : 2u;
        gStepKeyState |= Bit;
        Alive = Commit(&Consumed);
        // Cleared before Alive is looked at: the word is global and must not keep its bit when the
        // box is gone.
        gStepKeyState &= ~Bit;
        if (!Alive) return TRUE;
        Consumed = TRUE;
        break;
      }
      // In a string box without auto commit "+" and "-" are ordinary characters and take the path
      // of a letter.
      Action = kKeyLetter;
      [[fallthrough]];
    default: {
      if (Action == kKeyBackspace) {
        if (EditLength == 0) return FALSE;
        // The event marks the start of an edit, so it is raised only while Modified is FALSE;
        // later keys of the same edit do not repeat it.
        if (!Modified && !Raise(kEventEditBegins, nullptr)) return TRUE;
        EditLength--;
        Modified = TRUE;
        if (IsPassword() && EditBuffer != nullptr) {
          // Only the length has moved, so the removed character is still in the buffer and can be
          // handed to the owner in a 32-bit slot.
          UINT32 Last = EditBuffer[EditLength];
          Alive = Raise(kKeyBackspace, &Last);
          if (!Alive) return TRUE;
        }
        Consumed = TRUE;
        break;
      }
      if (Action == kKeySpace) {
        if (!IsString() || EditLength >= MaxLength || !StoreCharacter(u' ')) return FALSE;
        Modified = TRUE;
        Consumed = TRUE;
        break;
      }
      if (ScanCode != 0) {
        return CControl::OnKey(Action);
      }
      // A full box passes the key on, except for the first key of an auto-commit edit, which
      // replaces the text and needs no free place: 7 typed over 255 gives 7.
      if (EditLength >= MaxLength && !(AutoCommit && !Modified)) {
        return CControl::OnKey(Action);
      }
      if (Character == 0) {
        return FALSE;
      }
      if (!Modified && !Raise(kEventEditBegins, nullptr)) return TRUE;
      // Has to come before Modified is set, since that flag tells the first key from the ones that
      // follow.
      if (AutoCommit && !Modified) {
        EditLength = 0;
      }
      Modified = TRUE;
      if (IsPassword()) {
        if (!OfferKey(Action, &Character, &Alive)) {
          // The text may just have been cleared for an auto-commit edit, so the label is refreshed
          // even though the character was refused.
          if (Alive) ShowEdit();
          return FALSE;
        }
        StoreCharacter(Character);
      } else if (IsString()) {
        StoreCharacter(Character);
      } else if (IsNumber()) {
        if (Character >= u'a' && Character <= u'f' && DisplayFlags == kFlagsHex) Character = static_cast<CHAR16>(Character - u'a' + u'A');
        BOOLEAN Digit = Character >= u'0' && Character <= u'9';
        BOOLEAN Hex = Character >= u'A' && Character <= u'F';
        // Only digits are stored. A minus sign arrives as its own action and steps the number
        // instead.
        if ((DisplayFlags == kFlagsSigned || DisplayFlags == kFlagsUnsigned) && Digit) StoreCharacter(Character);
        if (DisplayFlags == kFlagsHex && (Digit || Hex)) StoreCharacter(Character);
      }
      // Set even when the character was dropped, so a letter typed into a decimal box goes no
      // further.
      Consumed = TRUE;
      break;
    }
  }
  if (Consumed) {
    ShowEdit();
  }
  return Consumed;
}

// --- Colours. -----------------------------------------------------------------

VOID CEditBox::ApplyStateColours() {
  UINT32 Background;
  UINT32 Text;
  UINT32 Frame;
  UINT32 Fill;
  // In the other states a background of 0 means that none was given, and the present one stays.
  // The normal state writes even 0, or the colour of a hover would remain after the pointer has
  // left.
  BOOLEAN BackgroundEvenZero = FALSE;
  if (State == kControlStateDisabled) {
    Background = Values[1];
    Text = Colours[1];
    Frame = StateFrameColours[2];
    Fill = StateFillColours[2];
  } else if (Hovered != 0) {
    Background = Values[2];
    Text = Colours[2];
    Frame = Focused ? StateFrameColours[4] : StateFrameColours[3];
    Fill = Focused ? StateFillColours[4] : StateFillColours[3];
  } else if (Focused) {
    Background = Values[0];
    Text = Colours[0];
    Frame = StateFrameColours[1];
    Fill = StateFillColours[1];
  } else {
    Background = BackgroundColour;
    Text = TextColour;
    Frame = StateFrameColours[0];
    Fill = StateFillColours[0];
    BackgroundEvenZero = TRUE;
  }
  if (View != nullptr && (Background != 0 || BackgroundEvenZero) && View->GetBackgroundColour() != Background) {
    View->SetBackgroundColour(Background);
  }
  CView* LabelView = Reserved53();
  if (LabelView != nullptr && Text != 0 && LabelView->GetForegroundColour() != Text) {
    LabelView->SetForegroundColour(Text);
  }
  // A layout is asked for only when one of the two changed, so calling this again in the same
  // state asks for none.
  if (Frame != FrameColour || Fill != FillColour) {
    FrameColour = Frame;
    FillColour = Fill;
    if (View != nullptr) View->RequestLayout();
  }
}
