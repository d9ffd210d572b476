// The widget fixture with the platform's image service over the reference
// board's rendered images and the program's image set registered, as the
// graphical setup registers it at its start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emu/hii/image_source_service.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/view/view_services.h"
#include "gui/runtime/view/gui_image_package.h"
#include "gui/widgets/testing/widget_test_fixture.h"

namespace widgettest {

class ImageSetFixture : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    Images = std::make_unique<emu::ImageSourceService>(Platform->core(),
                                                       std::string(VELK_BINARY_DIR) + "/boards/reference/images");
    ASSERT_EQ(Images->RegisterSet(&gGuiImagePackageGuid), EFI_SUCCESS) << "the board's images are not rendered";
    InstallImageCache();
  }
  void TearDown() override {
    // The views that show cached images go first, then the cache and the
    // service, then the platform.
    Dispatcher->ResetState();
    App->ClearFocusLists();
    if (Root != nullptr) {
      Root->Release();
      Root = nullptr;
    }
    ReleaseImageCache();
    SetViewImageSource(nullptr);
    Images.reset();
    WidgetFixture::TearDown();
  }

  // A control of type T at (X, Y) sized W x H without margins, styled with List.
  template <typename T>
  T* Place(INT32 X, INT32 Y, INT32 W, INT32 H, const std::vector<PROP>& List = {}) {
    T* Control = Make<T>(nullptr);
    Control->ContentInsetX = Control->ContentInsetY = 0;
    Control->GetView()->SetX(X);
    Control->GetView()->SetY(Y);
    Control->GetView()->SetWidth(W);
    Control->GetView()->SetHeight(H);
    Control->SetProperties(Props(List));
    return Control;
  }

  std::unique_ptr<emu::ImageSourceService> Images;
};

}  // namespace widgettest
