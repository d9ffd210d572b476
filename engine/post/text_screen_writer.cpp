// The writing primitives of the pending text screen: see
// text_screen_writer.h.
#include "engine/post/text_screen_writer.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/post/text_screen_buffer.h"

namespace {

// Writes text, blanks and line drawing into the cell arrays of gPendingScreen, and measures and
// wraps strings by the columns they take on it. Measuring, fitting and writing share
// ColorEscapeLength, so they agree on which characters are a colour escape and take no column.
// Cells are numbered row by row, which lets a long string run on into the next row. Wrapping
// leaves the screen alone: it runs the same pass twice over a private copy, first to count and
// then to write, and returns a pool text the caller frees.
constexpr CHAR16 kEsc = 0x1B;
constexpr CHAR16 kNarrowMarker = 0xFFF0;
constexpr CHAR16 kWideMarker = 0xFFF1;
constexpr UINTN kCellWidthUnits = 19;

// The EFI colour index of an ANSI colour number in Table, or -1.
INTN AnsiColorIndex(UINTN Number, const UINT8* Table) {
  for (INTN i = 0; i < 8; ++i)
    if (Table[i] == Number) return i;
  return -1;
}

// The position in the table is the EFI colour. ANSI and EFI swap the red and blue bits, so 31
// (red) stands at index 4 and 34 (blue) at index 1.
const UINT8 kForegroundCodes[8] = {30, 34, 32, 36, 31, 35, 33, 37};
const UINT8 kBackgroundCodes[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// Bit 3 is the bright bit of the foreground: 1 sets it, 0 clears it, and a larger number leaves
// the attribute as it was.
UINT8 WithIntensity(UINT8 Attribute, UINTN Number) {
  return Number <= 1 ? (UINT8)((Attribute & ~0x08) | (Number << 3)) : Attribute;
}
UINT8 WithForeground(UINT8 Attribute, UINTN Number) {
  INTN index = AnsiColorIndex(Number, kForegroundCodes);
  return index < 0 ? Attribute : (UINT8)((Attribute & ~0x07) | index);
}
// The three-number form: a background not in the table is black.
UINT8 WithBackground(UINT8 Attribute, UINTN Number, BOOLEAN Positional) {
  INTN index = AnsiColorIndex(Number, kBackgroundCodes);
  if (index < 0 && !Positional) return Attribute;
  // Keeps the whole low half, colour and bright bit: 0x17 with 46 (index 3) becomes 0x37.
  return (UINT8)(((index < 0 ? 0 : index) << 4) | (Attribute & 0x0F));
}

// The attribute after the escape of Length characters at Text. The three-
// number form is intensity;foreground;background by position; a shorter
// form changes what each number's value names (0/1 intensity, 30-37
// foreground, 40-47 background).
UINT8 ApplyColorEscape(const CHAR16* Text, UINTN Length, UINT8 Attribute) {
  UINTN numbers[3] = {};
  BOOLEAN present[3] = {};
  UINTN count = 0;
  // Starts behind ESC '[' and stops before the closing 'm', which Length includes. The check on
  // count ends the loop at a third ';', so a fourth number can't index past the arrays.
  for (UINTN i = 2; i + 1 < Length && count < 3; ++i) {
    CHAR16 c = Text[i];
    if (c == u';') {
      ++count;
      continue;
    }
    numbers[count] = numbers[count] * 10 + (c - u'0');
    // Tells an empty number from a written 0: ESC[m changes nothing, while ESC[0m clears the
    // bright bit.
    present[count] = TRUE;
  }
  UINTN given = count + 1;
  if (given >= 3) {
    UINT8 result = Attribute;
    // The three parts touch separate bits. For 1;31;44 on 0x07 the background gives 0x17, the
    // foreground 0x14 and the intensity 0x1C.
    if (present[2]) result = WithBackground(result, numbers[2], TRUE);
    if (present[1]) result = WithForeground(result, numbers[1]);
    if (present[0]) result = WithIntensity(result, numbers[0]);
    return result;
  }
  UINT8 result = Attribute;
  for (UINTN i = 0; i < given && i < 3; ++i) {
    if (!present[i]) continue;
    // Numbers that name nothing, such as 5 or 38, fall through to a table lookup that fails and
    // leaves the attribute alone.
    if (numbers[i] <= 1) result = WithIntensity(result, numbers[i]);
    else if (numbers[i] >= 40) result = WithBackground(result, numbers[i], FALSE);
    else result = WithForeground(result, numbers[i]);
  }
  return result;
}

}  // namespace

UINT8 IsWideGlyph(CHAR16 Character) {
  CHAR16 text[2] = {Character, 0};
  return HiiStringCellWidth(text) == 2 * kCellWidthUnits ? 1 : 0;
}

UINTN TextCharacterColumns(CHAR16 Character) {
  if (Character == kNarrowMarker || Character == kWideMarker) return 0;
  return IsWideGlyph(Character) ? 2 : 1;
}

UINTN ColorEscapeLength(const CHAR16* Text) {
  if (Text == nullptr || Text[0] != kEsc || Text[1] != u'[') return 0;
  for (UINTN i = 2; i < TEXT_COLOR_ESCAPE_MAX; ++i) {
    CHAR16 c = Text[i];
    if (c == u'm') return i + 1;
    // The string's terminator is refused here too, so the scan never reads past the end of a short
    // text.
    if (!(c == u';' || (c >= u'0' && c <= u'9'))) return 0;
  }
  return 0;
}

UINTN TextDisplayColumns(const CHAR16* Text) {
  UINTN columns = 0;
  for (UINTN i = 0; Text != nullptr && Text[i] != 0;) {
    UINTN escape = ColorEscapeLength(Text + i);
    if (escape != 0) {
      i += escape;
      continue;
    }
    columns += TextCharacterColumns(Text[i]);
    ++i;
  }
  return columns;
}

UINT16 FitStringToWidth(const CHAR16* Text, UINTN Columns) {
  UINTN used = 0;
  UINTN i = 0;
  // The bound keeps the count within UINT16. A whole escape can still step over it, hence the
  // clamp on return.
  while (Text != nullptr && Text[i] != 0 && i < 0xFFFF) {
    UINTN escape = ColorEscapeLength(Text + i);
    if (escape != 0) {
      i += escape;
      continue;
    }
    UINTN width = TextCharacterColumns(Text[i]);
    // A wide glyph that would straddle the limit is left out, and nothing after it is tried, even
    // if a narrow character would still fit.
    if (used + width > Columns) break;
    used += width;
    ++i;
  }
  return (UINT16)(i > 0xFFFF ? 0xFFFF : i);
}

VOID WriteStringAt(UINTN Column, UINTN Row, const CHAR16* Text, UINT8 Attribute) {
  UINTN columns = TextScreenColumns();
  UINTN limit = TextScreenRows() * columns;
  if (gPendingScreen == nullptr || Text == nullptr || Text[0] == 0) return;
  if (Row >= TextScreenRows() || Column >= columns) return;
  UINTN width = TextDisplayColumns(Text);
  if (width == 0) return;
  UINTN cell = Row * columns + Column;
  if (Attribute != 0)
    for (UINTN i = cell; i < cell + width && i < limit; ++i) gPendingScreen->Attributes[i] = Attribute;
  UINT8 current = Attribute;
  for (UINTN i = 0; Text[i] != 0 && cell < limit;) {
    UINTN escape = ColorEscapeLength(Text + i);
    if (escape != 0) {
      current = ApplyColorEscape(Text + i, escape, current);
      i += escape;
      continue;
    }
    CHAR16 c = Text[i++];
    if (c == kNarrowMarker || c == kWideMarker) continue;
    gPendingScreen->Characters[cell] = c;
    // Attribute 0 means that the cell keeps its own colours.
    if (current != 0) gPendingScreen->Attributes[cell] = current;
    cell += IsWideGlyph(c) ? 2 : 1;
  }
}

VOID WriteStringAligned(UINTN Start, UINTN End, UINTN Row, UINTN Alignment, const CHAR16* Text, UINT8 Attribute) {
  if (Text == nullptr || End < Start) return;
  // The cut below puts a terminator into the text, so it needs a copy of its own.
  CHAR16* copy = DuplicateWideString(Text);
  if (copy == nullptr) return;
  UINTN range = End - Start;
  UINTN width = TextDisplayColumns(copy);
  UINTN column = Start;
  if (Alignment == 2) {
    // A text wider than the range isn't cut here; it starts at Start and runs past End.
    column = width <= range ? End - width : Start;
  } else if (Alignment == 0) {
    if (width > range) {
      copy[FitStringToWidth(copy, range)] = 0;
      // Measured again because the cut can end one column short before a wide glyph. The width is
      // now within the range, so the subtraction below can't wrap.
      width = TextDisplayColumns(copy);
    }
    column = Start + (range - width) / 2;
  }
  WriteStringAt(column, Row, copy, Attribute);
  PoolFree(copy);
}

VOID FillArea(UINTN Left, UINTN Top, UINTN Width, UINTN Height, UINT8 Attribute) {
  UINTN columns = TextScreenColumns();
  UINTN rows = TextScreenRows();
  if (gPendingScreen == nullptr || columns < 2 || rows < 2 || Left >= columns - 1 || Top >= rows - 1) return;
  // Height is compared with the rows left instead of being added to Top first, so a huge value
  // can't overflow. With 31 rows and Top 20, a Height of 10 or more ends the area before row 30.
  UINTN bottom = Height < rows - 1 - Top ? Top + Height : rows - 1;
  if (Width >= columns - Left) Width = columns - Left - 1;
  for (UINTN row = Top; row < bottom; ++row) {
    UINTN cell = row * columns + Left;
    for (UINTN i = 0; i < Width; ++i) {
      gPendingScreen->Characters[cell + i] = u' ';
      gPendingScreen->Attributes[cell + i] = Attribute;
    }
    // No half of a wide glyph may stay left of the area.
    if (Left != 0 && gShownScreen != nullptr && IsWideGlyph(gShownScreen->Characters[cell - 1]))
      gPendingScreen->Characters[cell - 1] = u' ';
  }
}

static VOID SetBoxCell(UINTN Column, UINTN Row, CHAR16 Character) {
  UINTN cell = TextCellIndex(Column, Row);
  // This test does the clipping for DrawBox, which passes positions beyond the screen unchecked.
  if (gPendingScreen != nullptr && cell < TEXT_SCREEN_MAX_CELLS) gPendingScreen->Characters[cell] = Character;
}

VOID DrawBox(UINTN Left, UINTN Top, UINTN Width, UINTN Height) {
  if (Height == 0 || Width == 0) return;
  UINTN right = Left + Width - 1;
  UINTN bottom = Top + Height - 1;
  // A right or bottom edge that overflowed comes out smaller than its start.
  if (right < Left || bottom < Top) return;
  for (UINTN column = Left + 1; column < right; ++column) {
    SetBoxCell(column, Top, 0x2500);
    SetBoxCell(column, bottom, 0x2500);
  }
  for (UINTN row = Top + 1; row < bottom; ++row) {
    SetBoxCell(Left, row, 0x2502);
    SetBoxCell(right, row, 0x2502);
  }
  // Corners come last, so in a box one column or row wide the later ones replace the earlier.
  SetBoxCell(Left, Top, 0x250C);
  SetBoxCell(right, Top, 0x2510);
  SetBoxCell(Left, bottom, 0x2514);
  SetBoxCell(right, bottom, 0x2518);
}

VOID DrawFrame(UINTN Left, UINTN Top, UINTN Width, UINTN Height, UINT8 Attribute, BOOLEAN Border, BOOLEAN Shadow) {
  // The shadow goes first, since the frame must cover the part where they overlap.
  if (Shadow) FillArea(Left + 2, Top + 1, Width, Height, 0);
  FillArea(Left, Top, Width, Height, Attribute);
  // Drawn after the fill, whose blanks would erase it.
  if (Border && Width != 0) DrawBox(Left, Top, Width, Height);
}

namespace {

// Output of one wrapping pass: counts when Out is null, else writes.
struct WRAP_SINK {
  CHAR16* Out;
  UINTN Length;
  UINTN Lines;
  CHAR16 Color[TEXT_COLOR_ESCAPE_MAX + 1];
  // 0 until a first escape has been seen; then there is no colour to carry.
  UINTN ColorLength;
};

// Length grows alike in both passes, which is what makes the counted size fit the written text.
VOID SinkPut(WRAP_SINK* Sink, const CHAR16* Text, UINTN Count) {
  if (Sink->Out != nullptr) MemCopy(Sink->Out + Sink->Length, Text, Count * sizeof(CHAR16));
  Sink->Length += Count;
}

// Emits one output line: the carried colour unless it starts with its own
// escape, the characters, LF; then keeps its last escape.
VOID EmitLine(WRAP_SINK* Sink, const CHAR16* Text, UINTN Count) {
  BOOLEAN ownEscape = Count >= 2 && Text[0] == kEsc && Text[1] == u'[';
  if (!ownEscape && Sink->ColorLength != 0) SinkPut(Sink, Sink->Color, Sink->ColorLength);
  SinkPut(Sink, Text, Count);
  const CHAR16 lf = u'\n';
  SinkPut(Sink, &lf, 1);
  ++Sink->Lines;
  for (UINTN i = 0; i < Count;) {
    UINTN escape = 0;
    if (Text[i] == kEsc && i + 1 < Count && Text[i + 1] == u'[') {
      // The bound limits an escape to TEXT_COLOR_ESCAPE_MAX characters, so it fits Color.
      for (UINTN j = i + 2; j < Count && j < i + TEXT_COLOR_ESCAPE_MAX; ++j)
        if (Text[j] == u'm') {
          escape = j - i + 1;
          break;
        }
    }
    if (escape == 0) {
      ++i;
      continue;
    }
    MemCopy(Sink->Color, Text + i, escape * sizeof(CHAR16));
    Sink->ColorLength = escape;
    i += escape;
  }
}

// Wraps the input line Text[0..Count) (no terminator inside) into Sink.
VOID WrapLine(WRAP_SINK* Sink, CHAR16* Text, UINTN Count, UINTN Width) {
  if (Count == 0) return EmitLine(Sink, Text, 0);
  while (Count != 0) {
    CHAR16 saved = Text[Count];
    // FitStringToWidth needs a terminated string, so one is set for the call and then taken back;
    // the second pass reads the same text again.
    Text[Count] = 0;
    UINTN fit = FitStringToWidth(Text, Width);
    Text[Count] = saved;
    if (fit >= Count) return EmitLine(Sink, Text, Count);
    UINTN cut = fit;
    UINTN blank = 0;
    // Starts at the first character that didn't fit, so a word ending exactly at the width stays
    // whole. For "abc def" at width 5 it goes from index 5 back to the blank at 3. Index 0 is left
    // out, as a break there would give an empty line.
    for (UINTN i = fit; i > 0; --i)
      if (Text[i] == u' ') {
        blank = i;
        break;
      }
    if (blank != 0) cut = blank;
    // Without this, width 0 or a wide glyph at width 1 would loop forever.
    if (cut == 0) cut = 1;  // at least one character a line
    EmitLine(Sink, Text, cut);
    if (blank != 0) ++cut;  // the blank that ended the line is dropped
    Text += cut;
    Count -= cut;
  }
}

VOID WrapPass(WRAP_SINK* Sink, CHAR16* Text, UINTN Width) {
  UINTN start = 0;
  for (UINTN i = 0;; ++i) {
    CHAR16 c = Text[i];
    if (c != 0 && c != u'\n' && c != u'\r') continue;
    // The end of the text makes a line only if characters follow the last break: "" gives none and
    // "a" with LF gives one.
    if (c != 0 || i > start) WrapLine(Sink, Text + start, i - start, Width);
    if (c == 0) break;
    // CR LF is one break, not two.
    if (c == u'\r' && Text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
}

}  // namespace

CHAR16* WrapTextToWidth(const CHAR16* Text, UINTN Width, UINT16* LineCount) {
  if (Text == nullptr || LineCount == nullptr) return nullptr;
  CHAR16* copy = DuplicateWideString(Text);
  if (copy == nullptr) return nullptr;
  WRAP_SINK sink = {};
  // Out is null, so this pass only counts; the copy and Width must stay the same for the second.
  WrapPass(&sink, copy, Width);
  UINTN size = (sink.Length + 1) * sizeof(CHAR16);
  CHAR16* out = (CHAR16*)PoolAllocZeroed(size);
  if (out != nullptr) {
    WRAP_SINK write = {};
    write.Out = out;
    WrapPass(&write, copy, Width);
    out[write.Length] = 0;
    *LineCount = (UINT16)(write.Lines > 0xFFFF ? 0xFFFF : write.Lines);
  }
  PoolFree(copy);
  return out;
}
