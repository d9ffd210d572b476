// Text labels, the tooltip box and the cursor object on the headless
// screen: a test page drawn through the render passes and probed pixel by
// pixel (written as a screenshot), the text copy, the automatic sizes, the
// default text size and the caret of an empty label.
#include "gui/runtime/text/text_label.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/draw/testing/render_test_support.h"
#include "gui/runtime/text/testing/text_test_support.h"
#include "gui/runtime/text/tooltip_box.h"
#include "gui/runtime/view/cursor_object.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"

namespace {

using rendertest::MakeView;
using texttest::Wide;

// Key under which SetUp registers the font. The labels that should use that font leave FontGuid
// null, so they reach it by default rather than through this key.
constexpr EFI_GUID kLatinFont = {0x1F2E3D4C, 0x5B6A, 0x4789, {0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0xE0, 0xF1}};
// The table has an entry for this key only after AddCjkFont has returned true.
constexpr EFI_GUID kCjkFont = {0x2A3B4C5D, 0x6E7F, 0x4A1B, {0x9C, 0x2D, 0x3E, 0x4F, 0x50, 0x61, 0x72, 0x83}};

// The pointer images: a 32 x 32 arrow, a red triangle with its point at the
// top-left corner, for the arrow's id only.
class ArrowImages : public CViewImageSource {
 public:
  ArrowImages() : Arrow(GfxBitmap::Create(GfxPixelFormat::Argb8888, 32, 32)) {
    // Row Y is filled from 0 to Y / 2, one pixel in row 0 and sixteen in row 31. With the cursor
    // view at (700, 420), screen pixel (701, 430) is image pixel (1, 10), inside since 1 <= 5.
    // Pixel (725, 425) is (25, 5), outside since 25 > 2.
    for (INT32 Y = 0; Y < 32; Y++)
      for (INT32 X = 0; X <= Y / 2; X++) Arrow->SetPixel(X, Y, 0xFFE00000);
    Arrow->NotifyPixelsChanged();
  }
  // The source owns the bitmap. FindImageById lends out this same pointer, which is why a test can
  // compare it with what the view's GetImage gives.
  ~ArrowImages() { delete Arrow; }
  GfxBitmap* FindImageByName(const CHAR8*) override { return nullptr; }
  GfxBitmap* FindImageById(const EFI_GUID* Guid, UINT16 Id) override {
    // Requests for other ids count too, so a count above zero shows that the source was asked, and
    // the pixel probes show that the arrow was drawn.
    Requests++;
    bool Ours = std::memcmp(Guid, &gGuiImagePackageGuid, sizeof(EFI_GUID)) == 0 && Id == kGuiPointerImageArrow;
    return Ours ? Arrow : nullptr;
  }
  GfxBitmap* LoadImageFromMemory(const VOID*, UINTN, INT32, INT32, const EFI_GUID*) override { return nullptr; }

  GfxBitmap* Arrow;
  int Requests = 0;
};

class TextLabelTest : public rendertest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // A fatal failure here keeps the test body from running, so no test measures or draws text
    // without its font.
    ASSERT_EQ(AddGuiFont(&kLatinFont), EFI_SUCCESS) << "the built-in font through the file streams";
  }
  void TearDown() override {
    // The view tree goes first, and with it the labels that its views keep alive, so that
    // FinishFonts runs when they no longer use a typeface. Root is cleared because the base
    // TearDown runs afterwards.
    if (Root != nullptr) {
      Root->Release();
      Root = nullptr;
    }
    SetViewImageSource(nullptr);
    EXPECT_TRUE(texttest::FinishFonts());
    RenderFixture::TearDown();
  }
  // A CJK entry from the installed fallback font; false when it is absent.
  bool AddCjkFont() {
    // The loaded face comes with a reference that belongs to this function: it is released when
    // the table is full and passes to the table entry otherwise.
    GfxTypeface* Face = texttest::LoadFallbackTypeface();
    if (Face == nullptr || GuiFontTable.Count >= kGuiFontTableSize) {
      if (Face != nullptr) Face->Release();
      return false;
    }
    // The count was checked against kGuiFontTableSize above, so the slot exists. There is no
    // Release on this path because the entry now holds the face.
    GuiFontTable.Entries[GuiFontTable.Count++] = GUI_FONT_ENTRY{kCjkFont, Face->DataSize(), Face};
    return true;
  }
  CTextLabel* MakeLabel(CView* Parent, INT32 X, INT32 Y, INT32 W, INT32 H, const CHAR16* Text) {
    CTextLabel* Label = new CTextLabel(Parent);
    // A new label has two references, the creator's and its view's. Dropping the first leaves the
    // view as owner, so the returned pointer is good only while the view lives.
    Label->Release();
    CView* V = Label->GetView();
    V->SetX(X);
    V->SetY(Y);
    V->SetWidth(W);
    V->SetHeight(H);
    V->SetForegroundColour(0xFF000000);
    // SetText comes after the size, as it is the call that applies automatic sizing. It also
    // requests a render for a non-empty text, so fields a test writes before its first Frame still
    // reach that draw. The check is an EXPECT because a gtest ASSERT cannot be used in a function
    // that returns a value.
    EXPECT_EQ(Label->SetText(Text), EFI_SUCCESS);
    return Label;
  }
  // All three channels must be below 96. The page colour 0x203040 has 32, 48 and 64 and so counts
  // as dark itself, which means that probes on that page have to stay inside a white background.
  bool Dark(uint32_t Rgb) const { return ((Rgb >> 16) & 0xFF) < 96 && ((Rgb >> 8) & 0xFF) < 96 && (Rgb & 0xFF) < 96; }
  // Runs of dark pixels along row Y from X0 to X1.
  int DarkRuns(INT32 Y, INT32 X0, INT32 X1) {
    int Runs = 0;
    bool In = false;
    for (INT32 X = X0; X < X1; X++) {
      bool D = Dark(Fb(X, Y));
      // A run is counted at its first dark pixel, when the one before was light: dark, dark,
      // light, dark gives 2. A run already under way at X0 counts as well.
      Runs += D && !In;
      In = D;
    }
    return Runs;
  }
};

TEST_F(TextLabelTest, DrawsALabelATooltipAndTheCursorOnTheScreen) {
  ArrowImages Images;
  SetViewImageSource(&Images);
  CView* Page = MakeView(Root, 0, 0, Width, Height, 0xFF203040);
  CTextLabel* Big = MakeLabel(Page, 40, 40, 400, 80, u"HHHH");
  Big->TextSize = 48;
  Big->GetView()->SetBackgroundColour(0xFFFFFFFF);
  // The compiler ends the \x1b escape at the bracket, which is no hexadecimal digit. The sequences
  // colour the words that follow and are not drawn themselves.
  CTextLabel* Colours = MakeLabel(Page, 40, 140, 500, 40, u"Boot \x1b[0;31;40mred\x1b[0;32;40m green");
  Colours->GetView()->SetBackgroundColour(0xFFFFFFFF);
  Colours->GetView()->SetBoxGlow(TRUE);
  // This shadow colour cannot pass for ink in the counts below: its green of 0x80 is too high for
  // the red test, and its red of 0x80 too high for the green test.
  Colours->ShadowColour = 0xFF8080FF;
  // Without a fallback font the label is still made and drawn, and just the ink check is left out.
  bool Cjk = AddCjkFont();
  CTextLabel* Asian = MakeLabel(Page, 40, 200, 300, 40, u"日本語 かな 中文");
  Asian->FontGuid = &kCjkFont;
  Asian->GetView()->SetBackgroundColour(0xFFFFFFFF);
  CTooltipBox* Tip = new CTooltipBox(Root);
  Tip->Release();
  ASSERT_EQ(Tip->SetText(u"Short tip"), EFI_SUCCESS);
  CView* TipView = Tip->GetView();
  TipView->SetX(500);
  TipView->SetY(300);
  TipView->SetVisible(TRUE);
  CGuiObject* Cursor = CreateCursorObject(Root);
  ASSERT_NE(Cursor, nullptr);
  Cursor->Release();
  Cursor->GetView()->SetX(700);
  Cursor->GetView()->SetY(420);
  Frame();

  // Four capital Hs: eight stems through the middle of the box.
  EXPECT_EQ(DarkRuns(80, 40, 440), 8);
  EXPECT_EQ(Fb(41, 41), 0xFFFFFFu) << "the label's background";
  // The colour escapes: red and green ink right of the black word.
  int Red = 0, Green = 0;
  for (INT32 Y = 140; Y < 180; Y++)
    for (INT32 X = 40; X < 540; X++) {
      // Fb gives no alpha byte, as the comparisons with 0xFFFFFF also require, so P >> 16 is the
      // red channel without a mask.
      uint32_t P = Fb(X, Y);
      Red += (P >> 16) > 0xC0 && ((P >> 8) & 0xFF) < 0x40;
      Green += ((P >> 8) & 0xFF) > 0x60 && (P >> 16) < 0x40 && (P & 0xFF) < 0x40;
    }
  EXPECT_GT(Red, 20);
  EXPECT_GT(Green, 20);
  if (Cjk) {
    int Ink = 0;
    for (INT32 X = 40; X < 340; X++) Ink += Dark(Fb(X, 220));
    EXPECT_GT(Ink, 10) << "ideographs drawn";
  }
  // The tooltip: white, 6 pixels larger than its 300-pixel label, text inside.
  EXPECT_EQ(TipView->GetWidth(), 306);
  // The height depends on the font's line, so it is taken from the tooltip's label instead of
  // being a fixed number.
  EXPECT_EQ(TipView->GetHeight(), Tip->GetLabel()->GetView()->GetHeight() + 6);
  EXPECT_EQ(Fb(501, 301), 0xFFFFFFu);
  // The last pixel inside: a width of 306 from x = 500 covers 500 to 805, and the bottom row is
  // the height less one.
  EXPECT_EQ(Fb(500 + 305, 300 + TipView->GetHeight() - 1), 0xFFFFFFu);
  int TipInk = 0;
  for (INT32 Y = 300; Y < 300 + TipView->GetHeight(); Y++)
    for (INT32 X = 503; X < 600; X++) TipInk += Dark(Fb(X, Y));
  EXPECT_GT(TipInk, 20);
  // The cursor: the arrow's point at its corner, the page right of it.
  EXPECT_GT(Images.Requests, 0);
  EXPECT_EQ(Fb(701, 430), 0xE00000u);
  EXPECT_EQ(Fb(725, 425), 0x203040u);

  testdir::TestCaseDir Dir;
  std::string Path = Dir.Path("text_label_test_page.png");
  std::string Error;
  ASSERT_TRUE(Platform->consoles().Screenshot(Path, &Error)) << Error;
  std::printf("text page: %s\n", Path.c_str());
}

TEST_F(TextLabelTest, SetTextKeepsACopy) {
  std::u16string Buffer = u"first text";
  CTextLabel* Label = MakeLabel(Root, 0, 0, 300, 40, Wide(Buffer));
  // Both strings have ten characters, so the assignment can reuse the same storage. A label that
  // kept the caller's pointer would now read the X characters.
  Buffer.assign(u"XXXXXXXXXX");
  Buffer.shrink_to_fit();
  EXPECT_EQ(std::u16string(Label->GetText()), u"first text");
  EXPECT_NE(Label->GetText(), Wide(Buffer));
  Frame();
  // PlainText is filled while drawing and is compared by its length, which shows that the frame
  // was drawn from the copy and not just that GetText returns it.
  EXPECT_EQ(std::u16string(Label->Layout.PlainText, Label->Layout.PlainLength), u"first text");
  // The tooltip keeps its own copy as well.
  CTooltipBox* Tip = new CTooltipBox(Root);
  Tip->Release();
  std::u16string Tipped = u"tip";
  ASSERT_EQ(Tip->SetText(Wide(Tipped)), EFI_SUCCESS);
  EXPECT_NE(Tip->GetTextBuffer(), Wide(Tipped));
  EXPECT_EQ(std::u16string(Tip->GetTextBuffer()), u"tip");
}

TEST_F(TextLabelTest, AnEmptyTextOnAnEmptyLabelChangesNothing) {
  CTextLabel* Label = MakeLabel(Root, 0, 0, 200, 30, u"");
  Frame();
  // The frame has to clear the request left by the set-up first. Otherwise the later check for no
  // pending layout could not tell what SetText did.
  ASSERT_FALSE(Label->GetView()->IsLayoutPending());
  EXPECT_EQ(Label->SetText(u""), EFI_SUCCESS);
  // Null is taken as the empty text, so it too leaves an empty label alone.
  EXPECT_EQ(Label->SetText(nullptr), EFI_SUCCESS);
  EXPECT_FALSE(Label->GetView()->IsLayoutPending());
  EXPECT_EQ(Label->SetText(u"x"), EFI_SUCCESS);
  EXPECT_TRUE(Label->GetView()->IsLayoutPending());
  // Draws the "x" and clears its request, so that the one seen after the next SetText comes from
  // the clearing.
  Frame();
  EXPECT_EQ(Label->SetText(u""), EFI_SUCCESS) << "clearing a text is a change";
  EXPECT_TRUE(Label->GetView()->IsLayoutPending());
}

TEST_F(TextLabelTest, SizesTheViewOnlyAsItsFlagsSay) {
  CView* Parent = MakeView(Root, 0, 0, 500, 300);
  struct Case {
    const char* Name;
    bool Auto, AutoWidth, AutoHeight, Glow;
  } Cases[] = {
      {"no flag", false, false, false, false},  {"auto width", false, true, false, false},
      {"auto height", false, false, true, false}, {"auto size", true, false, false, false},
      {"auto size with glow", true, false, false, true},
  };
  for (const Case& C : Cases) {
    CTextLabel* Label = new CTextLabel(Parent);
    Label->Release();
    CView* V = Label->GetView();
    // 123 and 45 are unlike the computed sizes, so a dimension that its flags should leave alone
    // can be told from one that was sized.
    V->SetWidth(123);
    V->SetHeight(45);
    V->SetAutoSize(C.Auto);
    V->SetAutoWidth(C.AutoWidth);
    V->SetAutoHeight(C.AutoHeight);
    V->SetBoxGlow(C.Glow);
    // Flags, margins and glow are all set before SetText, because the view is sized inside that
    // call and later writes to these fields would not resize it.
    Label->PaddingX = 5;
    Label->PaddingY = 3;
    Label->InsetRight = 2;
    std::u16string Text = u"Sized text";
    ASSERT_EQ(Label->SetText(Wide(Text)), EFI_SUCCESS);
    // Repeats the label's own measuring conditions: the default font for a null FontGuid and the
    // default TextSize of 18.
    GfxTextPaint Measure;
    Measure.SetTypeface(FindGuiFont(nullptr));
    Measure.SetTextSize(18);
    // The shadow needs room on both sides, so a glow adds 2 * 4 = 8 pixels to each automatic
    // dimension.
    INT32 Glow = C.Glow ? 2 * Label->ShadowMargin : 0;
    // Margins widen the view and InsetRight narrows it: a text measured at 80 pixels gives 10 + 80
    // - 2 = 88, or 96 with the glow.
    INT32 WantWidth = 2 * 5 + MeasureText(Wide(Text), Wide(Text) + Text.size(), &Measure) - 2 + Glow;
    // 18 + 4 for the line, 6 for the margins and a fixed 4 make 32, or 40 with the glow.
    INT32 WantHeight = static_cast<INT32>(18 * 1.0f + 4.0f + 2 * 3 + 4) + Glow;  // one line
    EXPECT_EQ(V->GetWidth(), C.Auto || C.AutoWidth ? WantWidth : 123) << C.Name;
    EXPECT_EQ(V->GetHeight(), C.Auto || C.AutoHeight ? WantHeight : 45) << C.Name;
  }
}

TEST_F(TextLabelTest, AutoSizeWithoutAParentViewKeepsTheSize) {
  // With no parent to hold the view, the test has to release both the label and the view itself.
  CTextLabel* Label = new CTextLabel(nullptr);
  CView* V = Label->GetView();
  ASSERT_NE(V, nullptr);
  V->SetWidth(80);
  V->SetHeight(20);
  V->SetAutoSize(TRUE);
  EXPECT_EQ(Label->SetText(u"no parent"), EFI_SUCCESS);
  EXPECT_EQ(V->GetWidth(), 80);
  EXPECT_EQ(V->GetHeight(), 20);
  // The render request does not depend on the sizing, so it is made even though the size stayed as
  // it was.
  EXPECT_TRUE(V->IsLayoutPending());
  // The view holds the label's last reference.
  Label->Release();
  V->Release();
}

TEST_F(TextLabelTest, ATextSizeOfZeroDrawsAtTheDefaultSize) {
  CTextLabel* Label = MakeLabel(Root, 0, 0, 300, 40, u"default size");
  // Zero leaves the size that the paint has by itself, 12 here. No request is needed yet, as
  // SetText in MakeLabel has left one pending.
  Label->TextSize = 0;
  Frame();
  EXPECT_FLOAT_EQ(Label->Paint.TextSize(), 12.0f);
  Label->TextSize = 30;
  // TextSize is a plain field, so writing it after a frame requests nothing, and the next frame
  // would not be sure to draw the text again.
  Label->GetView()->RequestLayout();
  Frame();
  EXPECT_FLOAT_EQ(Label->Paint.TextSize(), 30.0f);
}

TEST_F(TextLabelTest, AnEmptyLabelWithACaretShowsItAtTheLeftMargin) {
  CTextLabel* Label = MakeLabel(Root, 100, 100, 200, 40, u"");
  Label->GetView()->SetBackgroundColour(0xFFFFFFFF);
  Label->PaddingX = 6;
  Label->OffsetX = 4;
  Label->PaddingY = 2;
  Label->CaretVisible = TRUE;
  // An empty text on an empty label requests no render and the fields above are plain, so the test
  // asks for the draw itself.
  Label->GetView()->RequestLayout();
  Frame();
  GfxFontMetrics M;
  // Read after the frame, because it is the draw that gives the label's paint its typeface and
  // size.
  Label->Paint.GetFontMetrics(&M);
  // Ascent is negative above the baseline, hence the sign. The caret is expected from the top
  // margin down, although TextVAlign still has its centring default.
  INT32 Baseline = 100 + 2 + static_cast<INT32>(-M.Ascent);
  int Column = 0, Elsewhere = 0;
  for (INT32 Y = 100; Y < 140; Y++)
    for (INT32 X = 100; X < 300; X++) {
      // What is not white is ink. The caret's x is 100 + 6 + 4 = 110, and a line centred there may
      // touch columns 109 and 110, so both are accepted. Ink outside them, or outside the 18 rows
      // ending at the baseline, counts as misplaced.
      if (Fb(X, Y) == 0xFFFFFFu) continue;
      (X >= 109 && X <= 110 && Y <= Baseline && Y >= Baseline - 17 ? Column : Elsewhere)++;
    }
  EXPECT_GE(Column, 15);
  EXPECT_EQ(Elsewhere, 0);
}

TEST_F(TextLabelTest, WrapFlagsGiveTheLayoutModes) {
  CTextLabel* Label = MakeLabel(Root, 0, 0, 100, 40, u"");
  struct Case {
    bool Wrap, Words;
    UINT8 Mode;
  } Cases[] = {{true, true, kTextWrapWords}, {true, false, kTextWrapChars},
               {false, true, kTextWrapOneLineWords}, {false, false, kTextWrapOneLineChars}};
  for (const Case& C : Cases) {
    // WrapMode works from the two flags at each call, so one label serves for all four cases
    // without a frame between them.
    Label->Wrap = C.Wrap;
    Label->BreakAtWords = C.Words;
    EXPECT_EQ(Label->WrapMode(), C.Mode);
  }
}

TEST_F(TextLabelTest, TheCursorIsAPlainObjectWithTheArrowInItsView) {
  ArrowImages Images;
  SetViewImageSource(&Images);
  CGuiObject* Cursor = CreateCursorObject(Root);
  ASSERT_NE(Cursor, nullptr);
  // One reference is the creator's and the other the view's. The Release at the end of the test
  // gives up the first.
  EXPECT_EQ(Cursor->GetRefCount(), 2u);
  EXPECT_EQ(Cursor->GetClassTag(), nullptr);
  CView* V = Cursor->GetView();
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->GetParent(), Root);
  EXPECT_EQ(V->GetListener(), Cursor);
  EXPECT_EQ(V->GetWidth(), 32);
  EXPECT_EQ(V->GetHeight(), 32);
  EXPECT_TRUE(V->GetBackgroundImageEnabled());
  EXPECT_EQ(V->GetImage(), Images.Arrow);
  // A second set-up is refused rather than giving the object another view. The child count of 1
  // below also shows that no extra view was added to Root.
  EXPECT_EQ(InitCursorObject(Cursor, Root), EFI_INVALID_PARAMETER) << "it has its view already";
  EXPECT_EQ(InitCursorObject(nullptr, Root), EFI_INVALID_PARAMETER);
  Cursor->Release();
  EXPECT_EQ(Root->GetChildCount(), 1u) << "the view keeps the object";
}

TEST_F(TextLabelTest, DrawsTheShadowAndTheBlurredText) {
  // The labels have no background of their own, so white in the counts below is this page showing
  // through.
  CView* Page = MakeView(Root, 0, 0, Width, Height, 0xFFFFFFFF);
  CTextLabel* Shadowed = MakeLabel(Page, 20, 20, 300, 60, u"HH");
  Shadowed->TextSize = 40;
  Shadowed->ShadowColour = 0xFF0000FF;
  Shadowed->ShadowMargin = 6;
  Shadowed->GetView()->SetBoxGlow(TRUE);
  CTextLabel* Plain = MakeLabel(Page, 20, 100, 300, 60, u"HH");
  Plain->TextSize = 40;
  CTextLabel* Blurred = MakeLabel(Page, 20, 180, 300, 60, u"HH");
  Blurred->TextSize = 40;
  Blurred->BlurText = TRUE;
  Blurred->BlurRadius = 6;
  Frame();
  // The three labels have the same text, size and box and lie 80 pixels apart, so one pass over 60
  // rows compares matching pixels in all of them.
  int Blue = 0, PlainBlack = 0, BlurredBlack = 0, BlurredInk = 0;
  for (INT32 Y = 0; Y < 60; Y++)
    for (INT32 X = 20; X < 320; X++) {
      uint32_t S = Fb(X, 20 + Y);
      // Strong blue alone would also be true of white, so red has to be below 0xA0 as well.
      Blue += (S & 0xFF) > 0xC0 && (S >> 16) < 0xA0;
      PlainBlack += Fb(X, 100 + Y) == 0;
      uint32_t B = Fb(X, 180 + Y);
      BlurredBlack += B == 0;
      BlurredInk += B != 0xFFFFFFu;
    }
  EXPECT_GT(Blue, 30) << "the blue shadow shows beside the letters";
  EXPECT_GT(PlainBlack, 100);
  // With 200 fully black pixels in the plain text, the blurred one may keep at most 49.
  EXPECT_LT(BlurredBlack, PlainBlack / 4) << "the blur softens the strokes";
  EXPECT_GT(BlurredInk, PlainBlack) << "and spreads them";
}

// --- Plain text laid straight into the frame. ----------------------------

class DirectLabelTest : public TextLabelTest {
 protected:
  // Like MakeLabel but with white text by default, as MakeLabel's black would hardly show on the
  // dark page of these scenes.
  CTextLabel* Ink(CView* Parent, INT32 X, INT32 Y, INT32 W, INT32 H, const CHAR16* Text, UINT32 Colour = 0xFFFFFFFF) {
    CTextLabel* Label = MakeLabel(Parent, X, Y, W, H, Text);
    Label->GetView()->SetForegroundColour(Colour);
    return Label;
  }
  void TearDown() override {
    // The switch is static and outlives the test, so it is turned on again here, where a failed
    // check in the body cannot skip it.
    CView::SetPaintDirect(TRUE);
    TextLabelTest::TearDown();
  }
  // The scene built on a fresh page, framed, changed and framed again:
  // the screen in the end, and whether Probe kept no surface.
  template <typename Scene>
  std::vector<uint32_t> Paint(BOOLEAN Direct, Scene Build, bool* Surfaceless) {
    // The mode is set before the scene is built, and the old children are removed, so both runs
    // start from an empty Root and differ in the mode alone.
    CView::SetPaintDirect(Direct);
    while (Root->GetFirstChild() != nullptr) Root->RemoveChild(Root->GetFirstChild());
    CView* Page = MakeView(Root, 0, 0, Width, Height, 0xFF203040);
    CTextLabel* Probe = nullptr;
    auto Change = Build(Page, &Probe);
    // The first frame lays the text out and fills what is kept between frames. The second shows
    // whether that is reused or renewed properly, even in scenes whose change step does nothing.
    Frame();
    Change();
    Frame();
    *Surfaceless = Probe != nullptr && Probe->GetView()->GetSurface() == nullptr;
    return Screen();
  }
};

// Every kind of label gives the same frame whether its text is laid
// straight into the target or drawn into a surface first: plain, coloured
// and translucent text, colour escapes, alignments, wrapping, faded,
// turned, clipped, cached and overlapping views, text cut by its box, and
// changes of text, colour and place between frames. Only plain text under
// an unturned, unfaded paint keeps no surface.
TEST_F(DirectLabelTest, TextLaidStraightIntoTheFrameMatchesItsSurface) {
  struct Case {
    const char* Name;
    std::function<std::function<void()>(CView*, CTextLabel**)> Build;
    int Surfaceless;  // the probe label drawn straight: 1, from a surface: 0, either: -1
  };
  auto Nothing = [] {};
  // At size 14 a line is 14 + 4 = 18 pixels high, so the 50-pixel box of the wrapped case has room
  // for two whole lines and part of a third.
  const CHAR16* kLong = u"The boot order lists the devices the firmware tries, from the first to the last.";
  Case Cases[] = {
      {"plain",
       [&](CView* Page, CTextLabel** Probe) {
         *Probe = Ink(Page, 13, 17, 300, 30, u"Processor Core Speed", 0xFFE0E0E0);
         (*Probe)->TextSize = 12;
         return std::function<void()>(Nothing);
       },
       1},
      {"translucent colour, centred and at the end",
       [&](CView* Page, CTextLabel** Probe) {
         *Probe = Ink(Page, 20, 20, 300, 40, u"Boot Option #1", 0x90FFC040);
         (*Probe)->TextHAlign = kLabelAlignCentre;
         CTextLabel* End = Ink(Page, 20, 70, 300, 40, u"Boot Option #2");
         End->TextHAlign = kLabelAlignEnd;
         End->TextVAlign = kLabelAlignEnd;
         return std::function<void()>(Nothing);
       },
       1},
      {"colour escapes",
       [&](CView* Page, CTextLabel** Probe) {
         *Probe = Ink(Page, 10, 10, 500, 40, u"Boot \x1b[0;31;40mred\x1b[0;32;40m green");
         return std::function<void()>(Nothing);
       },
       -1},
      {"wrapped lines cut by the box",
       [&](CView* Page, CTextLabel** Probe) {
         *Probe = Ink(Page, 30, 30, 160, 50, kLong);
         (*Probe)->TextSize = 14;
         return std::function<void()>(Nothing);
       },
       1},
      {"faded view and faded parent",
       [&](CView* Page, CTextLabel** Probe) {
         *Probe = Ink(Page, 10, 10, 300, 40, u"Faded");
         (*Probe)->GetView()->SetAlpha(128);
         // This label is not the probe: the surface check looks at the view with its own alpha,
         // while the faded parent is covered by the comparison of pixels.
         CView* Parent = MakeView(Page, 10, 60, 300, 40);
         Parent->SetAlpha(100);
         Ink(Parent, 0, 0, 300, 40, u"Faded parent");
         return std::function<void()>(Nothing);
       },
       0},
      {"turned parent",
       [&](CView* Page, CTextLabel** Probe) {
         CView* Parent = MakeView(Page, 100, 100, 200, 60);
         // The label's own view is not turned. A rotation inherited from the parent is enough to
         // make it draw through a surface.
         Parent->SetRotation(20);
         *Probe = Ink(Parent, 0, 0, 200, 60, u"Turned text");
         (*Probe)->TextSize = 24;
         return std::function<void()>(Nothing);
       },
       0},
      {"clipping parent half off the screen",
       [&](CView* Page, CTextLabel** Probe) {
         // The parent covers x -40 to 80 and y 50 to 70, and the label x -40 to 260 and y 44 to
         // 74. The screen cuts it on the left and the parent on the other three sides.
         CView* Parent = MakeView(Page, -40, 50, 120, 20);
         Parent->SetClipChildren(TRUE);
         *Probe = Ink(Parent, 0, -6, 300, 30, u"Clipped on every side");
         (*Probe)->TextSize = 20;
         return std::function<void()>(Nothing);
       },
       1},
      {"cached subtree",
       [&](CView* Page, CTextLabel** Probe) {
         CView* Parent = MakeView(Page, 40, 40, 300, 80, 0xFF405060);
         Parent->SetCacheEnabled(TRUE);
         *Probe = Ink(Parent, 5, 5, 290, 30, u"Inside a cache");
         return std::function<void()>(Nothing);
       },
       1},
      {"labels over each other",
       [&](CView* Page, CTextLabel** Probe) {
         // The upper label is translucent and lies 6 pixels right of this one and 4 below, so a
         // wrong paint order would change the blended pixels.
         Ink(Page, 20, 20, 300, 40, u"Underneath", 0xFFFF0000);
         *Probe = Ink(Page, 26, 24, 300, 40, u"On top", 0xC000FF00);
         return std::function<void()>(Nothing);
       },
       1},
      {"text, colour and place changed",
       [&](CView* Page, CTextLabel** Probe) {
         CTextLabel* L = Ink(Page, 20, 20, 300, 40, u"Before");
         *Probe = L;
         // L is copied into the closure because the local ends when Build returns. The label
         // itself lives on through its view in the page.
         return std::function<void()>([L] {
           L->SetText(u"After the change");
           L->GetView()->SetForegroundColour(0xFF40FF40);
           L->GetView()->SetX(37);
           L->GetView()->RequestLayout();
         });
       },
       1},
      {"caret and shadow keep their surface",
       [&](CView* Page, CTextLabel** Probe) {
         *Probe = Ink(Page, 20, 20, 300, 40, u"Caret");
         (*Probe)->CaretVisible = TRUE;
         (*Probe)->CaretIndex = 2;
         // Also not the probe: the caret label is checked for its surface, and this one through
         // its pixels.
         CTextLabel* Glow = MakeLabel(Page, 20, 80, 300, 40, u"Glow");
         Glow->GetView()->SetBoxGlow(TRUE);
         return std::function<void()>(Nothing);
       },
       0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    bool SurfacelessThroughSurfaces = false;
    bool Surfaceless = false;
    std::vector<uint32_t> BySurface = Paint(FALSE, C.Build, &SurfacelessThroughSurfaces);
    std::vector<uint32_t> Direct = Paint(TRUE, C.Build, &Surfaceless);
    // With direct painting off, the probe has to keep a surface in every case, which shows that
    // the first picture really was drawn by the other route.
    EXPECT_FALSE(SurfacelessThroughSurfaces);
    if (C.Surfaceless >= 0) EXPECT_EQ(Surfaceless, C.Surfaceless == 1);
    size_t Differ = 0, First = 0, Drawn = 0;
    for (size_t I = 0; I < Direct.size(); I++) {
      // Differ++ is evaluated just for pixels that differ, so First keeps the index of the first
      // one. An index of 2 * Width + 5 is reported as x 5, y 2.
      if (Direct[I] != BySurface[I] && Differ++ == 0) First = I;
      // Two blank pages would match as well, so pixels unlike the page colour are counted to show
      // that the scene drew something.
      Drawn += Direct[I] != 0x203040u;
    }
    EXPECT_EQ(Differ, 0u) << "first at x " << First % Width << " y " << First / Width;
    EXPECT_GT(Drawn, 50u) << "text was drawn";
  }
}

}  // namespace
