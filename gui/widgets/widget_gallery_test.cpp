// The widget gallery: buttons, static texts, a tab bar and a list of setup
// item rows built from property lists on the headless screen, at 1024 x 768
// and at 1920 x 1080 (every length scaled by the screen scale), driven with
// keys and the pointer, written as PNG screenshots into the test's folder
// and checked by geometry asserts and pixel probes of each state.
#include <cstring>
#include <memory>
#include <string>

#include "emu/hii/image_source_service.h"
#include "gui/runtime/draw/testing/render_test_support.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/view_services.h"
#include "gui/widgets/button.h"
#include "gui/widgets/horizontal_list_container.h"
#include "gui/widgets/scroll_bar.h"
#include "gui/widgets/setup_item_row.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "gui/widgets/vertical_list_container.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

using widgettest::PROP;

// Ids of the widget artwork in the program's image set.
constexpr UINT16 kFaceNormal = 3101;
constexpr UINT16 kFaceFocused = 3102;
constexpr UINT16 kFaceHover = 3103;
constexpr UINT16 kFaceHoverFocused = 3104;
constexpr UINT16 kFaceDisabled = 3105;
constexpr UINT16 kRowHighlight = 3110;
constexpr UINT16 kIcon = 3111;

// Alpha is in the top byte; the pixel checks mask it off before comparing.
constexpr UINT32 kPageColour = 0xFF182430;
// Enough to force scrolling: 14 rows with buttons 36 high need at least 504 design units, and the
// list's viewport has 300.
constexpr INT32 kListRows = 14;

// The middle of each face's vertical gradient (0xRRGGBB).
constexpr uint32_t kFaceMiddle[] = {0x2C3D51, 0x2361A8, 0x3E5470, 0x2E76C4, 0x434343};

// Builds the widgets from design values and keeps the driven ones in Values, Rows and Tabs in
// creation order, so that index n in Values and in Rows means the same list row.
class GalleryFixture : public widgettest::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    Images = std::make_unique<emu::ImageSourceService>(Platform->core(), VELK_BINARY_DIR "/boards/reference/images");
    // A fatal failure here keeps the test body from running, but TearDown still runs.
    ASSERT_EQ(Images->RegisterSet(&gGuiImagePackageGuid), EFI_SUCCESS) << "the widget artwork is rendered at build time";
    InstallImageCache();
    Root->SetBackgroundColour(kPageColour);
  }
  void TearDown() override {
    // The views go first, then the cached images, while the pool lives.
    Dispatcher->ResetState();
    App->ClearFocusLists();
    Root->Release();
    Root = nullptr;
    ReleaseImageCache();
    // The views' image source is unhooked before the service object is destroyed.
    SetViewImageSource(nullptr);
    Images.reset();
    WidgetFixture::TearDown();
  }
  // On the 1920 wide screen the horizontal scale is 1.875, so Sx(40) is 75; at 1024 it stays 40.
  // Checks have to use Sx for horizontal and Sy for vertical lengths, as the two scales differ at
  // 1920 x 1080.
  INT32 Sx(INT32 V) const { return GuiScaleSigned(V, GuiScaleX); }
  INT32 Sy(INT32 V) const { return GuiScaleSigned(V, GuiScaleY); }
  // A list whose lengths are design values, scaled as the list builder does.
  PROPERTY_ENTRY* Scaled(const std::vector<PROP>& Entries, const EFI_GUID* ImageSet = nullptr, UINT32 SetTag = 0) {
    PROPERTY_ENTRY* List = nullptr;
    for (const PROP& P : Entries) {
      // P.Size tells how many bytes of the value the entry takes: 4 for lengths and colours, 2 for
      // image ids, 1 for flags and modes.
      EXPECT_EQ(PropertyListAppendScaled(&List, P.Tag, P.Size, &P.Value), EFI_SUCCESS) << P.Tag;
    }
    if (ImageSet != nullptr) {
      // The image set is a GUID, not a length, so it is added without scaling, under the tag that
      // matches the image ids in the same list.
      PropertyListAppend(&List, SetTag, sizeof(EFI_GUID), ImageSet);
    }
    // The list is recorded here and callers do not free it.
    Lists.push_back(List);
    return List;
  }
  // Context comes back from GetEventContext and names the button in a failed check. X, Y, W and
  // the fixed height of 36 are design values, so callers must not scale them first.
  CButton* Button(CView* Parent, INT32 X, INT32 Y, INT32 W, const char16_t* Text, UINT64 Context) {
    CButton* B = Report(Make<CButton>(Parent), Context);
    B->SetProperties(Scaled({{kPropX, 4, static_cast<UINT64>(X)},
                             {kPropY, 4, static_cast<UINT64>(Y)},
                             {kPropWidth, 4, static_cast<UINT64>(W)},
                             {kPropHeight, 4, 36},
                             {kPropFontSize, 4, 18},
                             {kPropTextColour, 4, 0xFFDDE6F0},
                             {314, 4, 0xFFFFFFFF},
                             {315, 4, 0xFF8A8A8A},
                             {kPropLabelHAlign, 1, kViewAlignCentre},
                             {kPropLabelVAlign, 1, kViewAlignCentre},
                             {kPropImageId0, 2, kFaceNormal},
                             {kPropImageId1, 2, kFaceFocused},
                             {kPropImageId3, 2, kFaceHover},
                             {kPropImageId4, 2, kFaceHoverFocused}},
                            &gGuiImagePackageGuid, kPropImageGuid0));
    // The disabled face has no property of its own: the program sets it.
    B->Images[kImageRecordDisabled].ImageId = kFaceDisabled;
    // Set together with the image id above, before any caller switches the button to the disabled
    // state.
    B->ImageFlags[kImageMarkDisabled] = TRUE;
    B->SetState(kControlStateEnabled);
    // Values and tabs are made here as well, which puts them among the views the key tests move
    // between.
    App->RegisterFocusable(B->GetView(), TRUE);
    SetText(B, Text);
    B->ApplyStateColours();
    return B;
  }
  // The texts are not registered as focusable. The colours under 336, 337 and 339 are the
  // backgrounds RunGallery expects for the focused, hovered and disabled text, and 315 is the
  // disabled text colour; there is no normal background, so the page shows through.
  CStaticText* Label(CView* Parent, INT32 X, INT32 Y, const char16_t* Text) {
    CStaticText* T = Make<CStaticText>(Parent);
    T->SetProperties(Scaled({{kPropX, 4, static_cast<UINT64>(X)},
                             {kPropY, 4, static_cast<UINT64>(Y)},
                             {kPropWidth, 4, 140},
                             {kPropHeight, 4, 30},
                             {kPropFontSize, 4, 16},
                             {kPropTextColour, 4, 0xFFE0E0E0},
                             {314, 4, 0xFFFFFFFF},
                             {315, 4, 0xFF7A7A7A},
                             {316, 4, 0xFFFFFFFF},
                             {336, 4, 0xFF2C74C4},
                             {337, 4, 0xFF3A5070},
                             {339, 4, 0xFF2A2A2A}}));
    // Written straight to the label and not through a property list, so it has to be scaled by
    // hand.
    T->GetLabel()->PaddingX = Sx(8);
    T->SetState(kControlStateEnabled);
    SetText(T, Text);
    return T;
  }
  // Each row holds a prompt and one value button, the only view in it registered as focusable, so
  // one key step moves the focus by one row. Contexts are 100 + index for rows and 200 + index for
  // values.
  CVerticalListContainer* RowList() {
    CVerticalListContainer* L = Make<CVerticalListContainer>(nullptr);
    L->SetProperties(Scaled({{kPropX, 4, 40}, {kPropY, 4, 240}, {kPropWidth, 4, 620}, {kPropHeight, 4, 300},
                             {kPropBackgroundColour, 4, 0xFF101820}, {kPropListSpacing, 4, 2}}));
    for (INT32 Index = 0; Index < kListRows; Index++) {
      CSetupItemRow* R = Report(Make<CSetupItemRow>(L->Reserved53()), 100 + Index);
      // The property list below sets no width, only automatic height, so the row takes the width
      // of the list's content here.
      R->GetView()->SetWidth(L->GetListContent()->GetWidth());
      R->SetProperties(Scaled({{kPropAutoHeight, 1, 1}, {kPropLayoutGapX, 4, 10}, {kPropImageId1, 2, kRowHighlight}},
                              &gGuiImagePackageGuid, kPropImageGuid1));
      // Gives the prompts "Setting A" to "Setting N" for the 14 rows.
      std::u16string Prompt = u"Setting " + std::u16string(1, static_cast<char16_t>(u'A' + Index));
      CStaticText* P = Make<CStaticText>(R->Reserved53());
      P->SetProperties(Scaled({{kPropWidth, 4, 300}, {kPropHeight, 4, 34}, {kPropFontSize, 4, 16},
                               {kPropTextColour, 4, 0xFFE0E0E0}}));
      P->SetState(kControlStateEnabled);
      SetText(P, Prompt.c_str());
      CButton* V = Button(R->Reserved53(), 0, 0, 200, Index % 2 == 0 ? u"Enabled" : u"Auto", 200 + Index);
      Values.push_back(V);
      Rows.push_back(R);
    }
    return L;
  }
  // Four tabs of 120 with three gaps of 4 need 492 design units in a bar of 300, so the last tab
  // can be shown whole only after scrolling.
  CHorizontalListContainer* TabBar() {
    CHorizontalListContainer* B = Make<CHorizontalListContainer>(nullptr);
    B->SetProperties(Scaled({{kPropX, 4, 680}, {kPropY, 4, 40}, {kPropWidth, 4, 300}, {kPropHeight, 4, 36},
                             {kPropListSpacing, 4, 4}}));
    const char16_t* Names[] = {u"Main", u"Boot", u"Tool", u"Exit"};
    for (UINT64 Index = 0; Index < 4; Index++) {
      Tabs.push_back(Button(B->Reserved53(), 0, 0, 120, Names[Index], 300 + Index));
    }
    return B;
  }
  // The face colour at the left part of a button (clear of its text).
  uint32_t FaceProbe(CButton* B) {
    // Half the height is where the face's gradient has the colour listed in kFaceMiddle.
    CView* V = B->GetView();
    return Fb(V->GetAbsX() + Sx(8), V->GetAbsY() + V->GetHeight() / 2);
  }
  // Called after key steps that may scroll, so that positions and pixels are read only once time
  // has moved on and a new frame is drawn.
  VOID Settle() {
    Advance(0);
    Advance(150);
    Frame();
  }
  // Keeps the screenshots of the two screen sizes apart, as in "gallery_1024x768".
  std::string Size() const { return std::to_string(Width) + "x" + std::to_string(Height); }

  VOID RunGallery();

  std::unique_ptr<emu::ImageSourceService> Images;
  std::vector<CButton*> Values;
  std::vector<CSetupItemRow*> Rows;
  std::vector<CButton*> Tabs;
};

// Builds everything first, then sets the focus and the pointer, takes a screenshot and checks
// geometry and colours. The list and tab bar parts come last because they move the focus and the
// pointer, which would undo the button states checked before.
VOID GalleryFixture::RunGallery() {
  // Buttons: normal, focused, hovered, disabled.
  CButton* Normal = Button(nullptr, 40, 40, 140, u"Normal", 1);
  CButton* Focused = Button(nullptr, 200, 40, 140, u"Focused", 2);
  CButton* Hovered = Button(nullptr, 360, 40, 140, u"Hovered", 3);
  CButton* Disabled = Button(nullptr, 520, 40, 140, u"Disabled", 4);
  // The helper leaves each button enabled, so the state is changed afterwards.
  Disabled->SetState(kControlStateDisabled);
  // Static texts in the same four states.
  CStaticText* TNormal = Label(nullptr, 40, 110, u"Normal text");
  CStaticText* TFocused = Label(nullptr, 200, 110, u"Focused text");
  CStaticText* THovered = Label(nullptr, 360, 110, u"Hovered text");
  CStaticText* TDisabled = Label(nullptr, 520, 110, u"Disabled text");
  TDisabled->SetState(kControlStateDisabled);
  // A button with its icon left of the text (its icon size and part width
  // come scaled, as a style table's list builder gives them).
  CButton* WithIcon = Report(Make<CButton>(nullptr), 5);
  PROPERTY_ENTRY* IconList = Scaled({{kPropX, 4, 700}, {kPropY, 4, 110}, {kPropHeight, 4, 30}, {kPropFontSize, 4, 16},
                                     {kPropTextColour, 4, 0xFFFFFFFF}, {kPropIconMode, 1, kIconModeLeft},
                                     {kPropIconSize, 4, static_cast<UINT64>(Sx(24))},
                                     {kPropPartWidth, 4, static_cast<UINT64>(Sx(90))}, {kPropFaceAutoSize, 1, 1},
                                     {kPropIconIdFirst, 2, kIcon}},
                                    &gGuiImagePackageGuid, kPropIconGuidFirst);
  // Icon size and part width go in already scaled. The checks on the icon button rely on Scaled
  // leaving these two alone: at 1.875 an icon size of 24 must end as 45, not be scaled a second
  // time.
  WithIcon->SetProperties(IconList);
  WithIcon->SetState(kControlStateEnabled);
  SetText(WithIcon, u"Icon");
  CHorizontalListContainer* Bar = TabBar();
  CVerticalListContainer* List = RowList();
  // Pending updates are worked off before the pointer's target is computed from view positions.
  FlushUpdateQueue();

  App->SetFocus(Focused->GetView());
  // The application's focus is already on a button, so the text is told directly. The hovered text
  // is handled the same way, as the dispatcher's pointer goes to the hovered button.
  TFocused->OnSetFocus();
  THovered->OnPointerEnter(1, 1, 0, THovered->GetView());
  CView* HoverView = Hovered->GetView();
  Dispatcher->OnPointerMove(HoverView->GetAbsX() + HoverView->GetWidth() / 2, HoverView->GetAbsY() + 4, 0);
  Frame();
  Screenshot("gallery_" + Size());

  // Geometry: every design length scaled.
  EXPECT_EQ(Focused->GetView()->GetX(), Sx(200));
  EXPECT_EQ(Focused->GetView()->GetWidth(), Sx(140));
  EXPECT_EQ(Focused->GetView()->GetHeight(), Sy(36));
  EXPECT_EQ(List->GetView()->GetAbsY(), Sy(240));
  EXPECT_EQ(List->GetContentView()->GetHeight(), Sy(300));
  EXPECT_EQ(Bar->GetView()->GetAbsX(), Sx(680));
  EXPECT_EQ(Tabs[1]->GetView()->GetX(), Sx(120) + Sx(4));
  // The 2, 5 and 9 are plain pixels that do not grow with the screen: the face starts at 24 + 5 =
  // 29 at 1024 and at 45 + 5 = 50 at 1920.
  EXPECT_EQ(WithIcon->GetIconView()->GetX(), 2);
  EXPECT_EQ(WithIcon->GetFaceView()->GetX(), Sx(24) + 5);
  // The label's width depends on the drawn text, so it is read back instead of being given as a
  // number.
  EXPECT_EQ(WithIcon->GetView()->GetWidth(), Sx(24) + WithIcon->GetLabel()->GetView()->GetWidth() + 9);
  CView* Icon = WithIcon->GetIconView();
  EXPECT_TRUE(Icon->GetBackgroundImageEnabled());
  // Probes the centre column at 2/24 of the height: row 2 of a 24 high icon, row 3 of a 45 high
  // one (90 / 24, rounded down). The wide tolerance leaves room for blending at the ring's edge.
  EXPECT_TRUE(rendertest::Near(Fb(Icon->GetAbsX() + Icon->GetWidth() / 2, Icon->GetAbsY() + Icon->GetHeight() * 2 / 24),
                               0xFFFFFF, 40))
      << "the icon's ring";

  // Button faces by state.
  EXPECT_TRUE(Hovered->Hovered == 1) << "the pointer is over it";
  struct Probe {
    CButton* Button;
    uint32_t Face;
  };
  // Index 3, the face for hover and focus together, is left out: here the focus and the pointer
  // are on different buttons.
  const Probe Faces[] = {{Normal, kFaceMiddle[0]}, {Focused, kFaceMiddle[1]}, {Hovered, kFaceMiddle[2]},
                         {Disabled, kFaceMiddle[4]}};
  for (const Probe& P : Faces) {
    EXPECT_TRUE(rendertest::Near(FaceProbe(P.Button), P.Face, 12)) << P.Button->GetEventContext();
  }
  // The low byte is blue: about 0xA8 for the focused face against 0x51 for the normal one.
  EXPECT_GT(FaceProbe(Focused) & 0xFF, FaceProbe(Normal) & 0xFF) << "the focused face is bluer";
  // Static texts: their backgrounds by state.
  auto Middle = [&](CStaticText* T) {
    CView* V = T->GetView();
    // Probes three pixels in from the lower right corner, where these short texts leave the
    // background bare.
    return Fb(V->GetAbsX() + V->GetWidth() - 3, V->GetAbsY() + V->GetHeight() - 3);
  };
  EXPECT_EQ(Middle(TNormal), kPageColour & 0xFFFFFF) << "transparent";
  EXPECT_EQ(Middle(TFocused), 0x2C74C4u);
  EXPECT_EQ(Middle(THovered), 0x3A5070u);
  EXPECT_EQ(Middle(TDisabled), 0x2A2A2Au);
  EXPECT_EQ(TDisabled->GetLabel()->GetView()->GetForegroundColour(), 0xFF7A7A7Au);

  // The list: focus its first value, walk down with the keys; it scrolls.
  App->SetFocus(Values[0]->GetView());
  Frame();
  CView* FirstRow = Rows[0]->GetView();
  // One pixel inside the left edge at half height, clear of the prompt and the button.
  EXPECT_EQ(Fb(FirstRow->GetAbsX() + 1, FirstRow->GetAbsY() + FirstRow->GetHeight() / 2), 0x9FCAFFu)
      << "the focused row shows the highlight image with its accent";
  // Nine steps from row 0 lead to row 9. Settling after each step lets its scrolling finish before
  // the next key.
  for (int Step = 0; Step < 9; Step++) {
    Focus->OnKeyAction(4);
    Settle();
  }
  EXPECT_EQ(Focus->GetFocusedView(), Values[9]->GetView());
  CView* Content = List->GetListContent();
  EXPECT_LT(Content->GetY(), 0) << "scrolled";
  CView* Ninth = Rows[9]->GetView();
  INT32 ViewportBottom = List->GetContentView()->GetAbsY() + List->GetContentView()->GetHeight();
  // Ten rows of at least 36 with nine gaps of 2 reach 378 or more, past the viewport's 300, so the
  // walk down has to scroll. It aligns the row with the bottom edge, less a margin of 2, the same
  // number as the list's spacing.
  EXPECT_EQ(Ninth->GetAbsY() + Ninth->GetHeight(), ViewportBottom - Sy(2)) << "the focused row ends a margin above the bottom";
  INT32 Length = 0;
  INT32 Offset = 0;
  // Fatal, because without a thumb Length and Offset would say nothing and the two probes below
  // would be meaningless.
  ASSERT_TRUE(ComputeThumb(List->GetContentView()->GetHeight(), Content->GetHeight(), Content->GetY(), &Length, &Offset));
  CView* Port = List->GetScrollBar()->GetView();
  INT32 ThumbX = Port->GetAbsX() + Port->GetWidth() - kThumbInset + 1;
  EXPECT_EQ(Fb(ThumbX, Port->GetAbsY() + Offset + Length / 2), 0xFFFFFFu) << "the thumb";
  // Picks a point of the track outside the thumb: above it if there is room, otherwise just below.
  // Offset 100 with Length 60 probes at 50; Offset 40 with Length 60 probes at 102.
  EXPECT_NE(Fb(ThumbX, Port->GetAbsY() + (Offset > Length ? Offset / 2 : Offset + Length + 2)), 0xFFFFFFu)
      << "and only the thumb";
  Screenshot("gallery_list_" + Size());
  // The pointer over another row lights it too.
  CView* Hover = Rows[8]->GetView();
  // The row just above the focused one is in view. The point lies near 600 of 620 design units,
  // while prompt, gap and button end at about 510, so the pointer is over the row itself and not
  // over its button.
  Dispatcher->OnPointerMove(Hover->GetAbsX() + Hover->GetWidth() - Sx(20), Hover->GetAbsY() + Hover->GetHeight() / 2, 0);
  Frame();
  EXPECT_TRUE(Rows[8]->RowHovered);
  EXPECT_EQ(Fb(Hover->GetAbsX() + 1, Hover->GetAbsY() + Hover->GetHeight() / 2), 0x9FCAFFu);
  // The tab bar: End, then Right wraps to the first tab.
  App->SetFocus(Tabs[2]->GetView());
  // Action 2 moves one tab to the right, from the third to the fourth and last.
  Bar->OnKey(2);
  Settle();
  EXPECT_EQ(Focus->GetFocusedView(), Tabs[3]->GetView());
  INT32 BarRight = Bar->GetContentView()->GetAbsX() + Bar->GetContentView()->GetWidth();
  // The last tab ends one gap of 4 before the bar's right edge, which shows that the bar has
  // scrolled.
  EXPECT_EQ(Tabs[3]->GetView()->GetAbsX() + Tabs[3]->GetView()->GetWidth(), BarRight - Sx(4));
  Screenshot("gallery_driven_" + Size());
}

class WidgetGallery1024 : public GalleryFixture {};

class WidgetGallery1920 : public GalleryFixture {
 protected:
  // Mode 3 is the 1920 x 1080 screen; the 1024 fixture keeps the inherited mode.
  UINT32 ScreenMode() const override { return 3; }
};

TEST_F(WidgetGallery1024, EveryWidgetInEveryState) {
  // Stops before the gallery is built if the screen has another size, as the checks would then run
  // at the wrong scale.
  ASSERT_EQ(Width, 1024);
  RunGallery();
}

TEST_F(WidgetGallery1920, EveryWidgetInEveryStateScaled) {
  ASSERT_EQ(Width, 1920);
  // 1920 / 1024 = 1.875, the factor behind each Sx value in this run.
  ASSERT_FLOAT_EQ(GuiScaleX, 1.875f);
  RunGallery();
}

}  // namespace
