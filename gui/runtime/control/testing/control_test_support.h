// Test doubles for the control tests: a fixture with a platform, a root
// view and a recording container object to receive the controls' events;
// an image source that logs its look-ups; a key handler that logs the
// focus-list calls made through the application's table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/control.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/view/testing/view_test_support.h"
#include "gui/runtime/view/view.h"

namespace controltest {

// Answers every look-up with null, so the code under test runs as if the image did not exist.
// Look-ups by id are the ones recorded: Guids and Ids grow together, so entry n of both belongs to
// the same call.
class RecordingImageSource : public CViewImageSource {
 public:
  GfxBitmap* FindImageByName(const CHAR8* Name) override { return nullptr; }
  GfxBitmap* FindImageById(const EFI_GUID* Guid, UINT16 Id) override {
    // The GUID is copied, so the record stays readable after the caller's GUID is gone; Guid must
    // not be null.
    Guids.push_back(*Guid);
    Ids.push_back(Id);
    return nullptr;
  }
  GfxBitmap* LoadImageFromMemory(const VOID* Data, UINTN Size, INT32 Width, INT32 Height,
                                 const EFI_GUID* Key) override {
    return nullptr;
  }
  std::vector<EFI_GUID> Guids;
  std::vector<UINT16> Ids;
};

// Handlers given the same Log write to it in call order, and the name prefix tells them apart. The
// log is borrowed and must outlive the handler.
class RecordingKeyHandler : public CKeyHandler {
 public:
  explicit RecordingKeyHandler(std::vector<std::string>* Log, std::string Name) : Log(Log), Name(std::move(Name)) {}
  VOID OnKeyAction(UINT32 Action) override {}
  VOID Register(CView* View, BOOLEAN Enabled) override {
    Log->push_back(Name + " register " + std::to_string(Enabled));
    Registered = View;
  }
  VOID FocusFirst() override {}
  EFI_STATUS Reorder(CView** Views, UINT32 Count) override {
    Log->push_back(Name + " reorder " + std::to_string(Count));
    // Keeps the caller's array by address, without copying the views: good for comparing pointers,
    // but readable only while that array lives.
    LastViews = Views;
    return EFI_SUCCESS;
  }
  EFI_STATUS InsertAfter(CView* View, CView** Views, UINT32 Count) override {
    Log->push_back(Name + " insert " + std::to_string(Count));
    LastAnchor = View;
    LastViews = Views;
    return EFI_SUCCESS;
  }
  EFI_STATUS RemoveAfter(CView* View, CView** Views, UINT32 Count) override {
    Log->push_back(Name + " remove " + std::to_string(Count));
    LastAnchor = View;
    LastViews = Views;
    return EFI_SUCCESS;
  }
  VOID Clear() override {}
  VOID EnsureFocus() override {}
  VOID SetFocus(CView* View) override {}
  VOID KillFocus(CView* View) override {}
  // Logged before the checks, so a search that finds nothing still leaves an entry. Until a test
  // sets Answer the result is FALSE and *Out is untouched.
  BOOLEAN FindTarget(UINT8 Mode, CView** Out) override {
    Log->push_back(Name + " find " + std::to_string(Mode));
    if (Answer == nullptr || Out == nullptr) {
      return FALSE;
    }
    *Out = Answer;
    return TRUE;
  }
  CView* Answer = nullptr;
  CView* Registered = nullptr;
  CView* LastAnchor = nullptr;
  CView** LastViews = nullptr;

 private:
  std::vector<std::string>* Log;
  std::string Name;
};

// Root (no listener) -> box (a recording object) -> the controls.
class ControlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform = std::make_unique<emu::DriverTestPlatform>();
    Root = new CView(nullptr);
    Root->SetWidth(1024);
    Root->SetHeight(768);
    Box = viewtest::MakeObject(&L, "box", Root);
    BoxView = Box->GetView();
    BoxView->SetWidth(800);
    BoxView->SetHeight(600);
    // The baseline is read once the root and box exist, so what a test allocates afterwards must
    // be gone again by the end of TearDown.
    PoolBefore = Platform->core().LivePoolAllocations();
  }
  void TearDown() override {
    // Releasing the root comes first, as the views and controls in its tree must be gone before
    // blocks are counted; the platform goes last because it does the counting.
    Root->Release();
    EXPECT_EQ(Platform->core().LivePoolAllocations(), PoolBefore) << "pool blocks left behind";
    Platform.reset();
  }
  // A control under the box; the creator's reference is dropped, so the
  // tree owns it.
  template <typename T = CControl>
  T* Make(CView* Parent = nullptr) {
    // The returned pointer is borrowed: it dangles once the control's view leaves the tree, for
    // instance after BoxView->RemoveChild.
    T* Control = new T(Parent != nullptr ? Parent : BoxView);
    Control->Release();
    return Control;
  }
  std::vector<std::string>& Events() { return L.Entries; }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
  viewtest::Log L;
  CView* Root = nullptr;
  viewtest::RecordingListener* Box = nullptr;
  CView* BoxView = nullptr;
  size_t PoolBefore = 0;
};

}  // namespace controltest
