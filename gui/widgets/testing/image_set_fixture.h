// The widget fixture with the platform's image service over the reference
// board's rendered images and the program's image set registered, as the
// graphical setup registers it at its start.
#pragma once

#include <memory>
#include <string>

#include "emu/hii/image_source_service.h"
#include "gui/runtime/image/image_cache.h"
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
  }
  void TearDown() override {
    // The gallery's controls draw cached images but none shows one in a view,
    // so the cache and the service go before the platform does.
    ReleaseImageCache();
    Images.reset();
    WidgetFixture::TearDown();
  }

  std::unique_ptr<emu::ImageSourceService> Images;
};

}  // namespace widgettest
