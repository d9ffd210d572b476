// The cost of a focus move in a setup page: a vertical list of 30 setup
// item rows (a prompt and a value button each) at 1920x1080, the focus
// moved one row down or up with the key (the events, the state colours,
// the render pass of the changed views, the paint of the dirty rectangles
// and their copy to the screen), next to a full repaint of the same screen.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"
#include "gui/gfx/gfx_font_library.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/runtime/app/focus_manager.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/app/input_dispatcher.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/text/gui_font_table.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"
#include "gui/widgets/button.h"
#include "gui/widgets/setup_item_row.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/vertical_list_container.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

constexpr int kRows = 30;
constexpr EFI_GUID kFont = {0x6A1B2C3D, 0x4E5F, 0x4A6B, {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};

struct PROP {
  UINT32 Tag;
  UINT16 Size;
  UINT64 Value;
};

VOID SetText(CControl* Control, const char16_t* Text) {
  std::u16string Copy(Text);
  UINTN Size = (Copy.size() + 1) * sizeof(CHAR16);
  VOID* Data = PoolAllocZeroed(Size);
  MemCopy(Data, Copy.c_str(), Size);
  Control->SetValueKind(105);
  Control->SetValueData(Data, Size);
}

// The page: a list over the screen with 30 rows, the first value focused.
class RowListBench {
 public:
  explicit RowListBench(UINT32 Mode) : Platform(std::make_unique<emu::DriverTestPlatform>()) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = Platform->consoles().Gop();
    Ok = Gop->SetMode(Gop, Mode) == EFI_SUCCESS;
    GetRenderManager()->Reset();
    GetUpdateQueue()->Reset();
    App = GetGuiApplication();
    App->Reset();
    GetInputDispatcher()->ResetState();
    GetAnimationManager()->Reset();
    Ok = Ok && GetScreenBuffer()->Open(Gop) == EFI_SUCCESS && AddGuiFont(&kFont) == EFI_SUCCESS;
    if (!Ok) return;
    Width = static_cast<INT32>(GetScreenBuffer()->GetScreenWidth());
    Height = static_cast<INT32>(GetScreenBuffer()->GetScreenHeight());
    SetGuiScale(static_cast<UINT32>(Width), static_cast<UINT32>(Height));
    Root = new CView(nullptr);
    Root->SetWidth(Width);
    Root->SetHeight(Height);
    Root->SetBackgroundColour(0xFF182430);
    Ok = GetRenderManager()->InstallRootView(Root) == EFI_SUCCESS;
    GetInputDispatcher()->SetRootView(Root);
    BuildList();
    App->SetFocus(Values[0]->GetView());
    FullRepaint();
  }
  ~RowListBench() {
    GetInputDispatcher()->ResetState();
    App->ClearFocusLists();
    if (Root != nullptr) Root->Release();
    for (PROPERTY_ENTRY* List : Lists) FreePropertyList(List);
    GetRenderManager()->Reset();
    GetScreenBuffer()->Close();
    GetUpdateQueue()->Reset();
    GetAnimationManager()->Reset();
    SetViewRenderHost(nullptr);
    ClearGuiFontTable();
    GfxGlyphCache::Purge();
    GfxShutdownFontLibrary();
    SetGuiScale(kGuiDesignWidth, kGuiDesignHeight);
    App->Reset();
  }
  PROPERTY_ENTRY* Props(const std::vector<PROP>& Entries) {
    PROPERTY_ENTRY* List = nullptr;
    for (const PROP& P : Entries) PropertyListAppendScaled(&List, P.Tag, P.Size, &P.Value);
    Lists.push_back(List);
    return List;
  }
  VOID BuildList() {
    List = new CVerticalListContainer(Root);
    List->Release();
    List->SetProperties(Props({{kPropX, 4, 40}, {kPropY, 4, 20}, {kPropWidth, 4, 944}, {kPropHeight, 4, 728},
                               {kPropListSpacing, 4, 2}}));
    for (int Index = 0; Index < kRows; Index++) {
      CSetupItemRow* Row = new CSetupItemRow(List->Reserved53());
      Row->Release();
      Row->GetView()->SetWidth(List->GetListContent()->GetWidth());
      Row->SetProperties(Props({{kPropAutoHeight, 1, 1}, {kPropLayoutGapX, 4, 10}, {336, 4, 0xFF2C74C4}}));
      CStaticText* Prompt = new CStaticText(Row->Reserved53());
      Prompt->Release();
      Prompt->SetProperties(Props({{kPropWidth, 4, 400}, {kPropHeight, 4, 20}, {kPropFontSize, 4, 16},
                                   {kPropTextColour, 4, 0xFFE0E0E0}}));
      SetText(Prompt, u"A setting of this page");
      CButton* Value = new CButton(Row->Reserved53());
      Value->Release();
      Value->SetProperties(Props({{kPropWidth, 4, 200}, {kPropHeight, 4, 20}, {kPropFontSize, 4, 16},
                                  {kPropTextColour, 4, 0xFFDDE6F0}, {314, 4, 0xFFFFFFFF}, {336, 4, 0xFF1F5FA8}}));
      Value->SetState(kControlStateEnabled);
      App->RegisterFocusable(Value->GetView(), TRUE);
      SetText(Value, u"Enabled");
      Values.push_back(Value);
    }
    FlushUpdateQueue();
  }
  // The loop's drawing steps: the update queue, the render pass, the paint
  // of the dirty rectangles and their copy.
  VOID Draw() {
    FlushUpdateQueue();
    GetRenderManager()->OnEvent(kRenderEventLayout, 0);
    GetRenderManager()->OnEvent(kRenderEventPaint, 1);
  }
  static VOID MarkTree(CView* View) {
    View->RequestLayout();
    for (CView* Child = View->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) MarkTree(Child);
  }
  VOID FullRepaint() {
    MarkTree(Root);
    FlushUpdateQueue();
    GetRenderManager()->OnEvent(kRenderEventLayout, 0);
    GetRenderManager()->Invalidate(Root);
    GetRenderManager()->OnEvent(kRenderEventPaint, 1);
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
  CGuiApplication* App = nullptr;
  bool Ok = false;
  INT32 Width = 0;
  INT32 Height = 0;
  CView* Root = nullptr;
  CVerticalListContainer* List = nullptr;
  std::vector<CButton*> Values;
  std::vector<PROPERTY_ENTRY*> Lists;
};

void SetLabel(benchmark::State& State, const RowListBench& Page) {
  State.SetLabel(std::to_string(Page.Width) + "x" + std::to_string(Page.Height) + ", " + std::to_string(kRows) +
                 " rows");
}

// Down, then Up: the focus moves between the first two rows, each move
// drawn as the main loop draws it.
void BM_FocusMoveInRowList(benchmark::State& State) {
  RowListBench Page(static_cast<UINT32>(State.range(0)));
  if (!Page.Ok) return State.SkipWithError("no page");
  CFocusManager* Focus = GetInputDispatcher()->GetFocusManager();
  bool Down = true;
  for (auto _ : State) {
    Focus->OnKeyAction(Down ? 4 : 3);
    Page.Draw();
    Down = !Down;
  }
  if (Focus->GetFocusedView() != Page.Values[0]->GetView() && Focus->GetFocusedView() != Page.Values[1]->GetView()) {
    State.SkipWithError("the focus left the first two rows");
  }
  SetLabel(State, Page);
}
BENCHMARK(BM_FocusMoveInRowList)->Arg(3)->Unit(benchmark::kMillisecond);

// Every view of the same screen redrawn, painted and copied.
void BM_FullRepaintOfRowList(benchmark::State& State) {
  RowListBench Page(static_cast<UINT32>(State.range(0)));
  if (!Page.Ok) return State.SkipWithError("no page");
  for (auto _ : State) {
    Page.FullRepaint();
  }
  SetLabel(State, Page);
}
BENCHMARK(BM_FullRepaintOfRowList)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
