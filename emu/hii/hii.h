// emu::Hii: the platform's HII — the Database, String, Font, Image and
// Config Routing protocols, installed together on one platform handle over
// the pure parts of emu/hii (PackageDatabase, StringService, ImageService,
// the text renderer, ConfigRouter). Every EFIAPI entry calls
// CurrentCore().Tick() first; buffers handed to the caller come from the
// core's pool (FreePool them).
#pragma once

#include <memory>

#include "emu/core/core.h"
#include "emu/hii/config_router.h"
#include "emu/hii/image_service.h"
#include "emu/hii/package_database.h"
#include "emu/hii/string_service.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_font.h"
#include "uefi/protocol/hii_image.h"
#include "uefi/protocol/hii_string.h"

namespace emu {

class Hii {
 public:
  // Installs the five protocols on a new handle.
  explicit Hii(Core& core);
  // Uninstalls them.
  ~Hii();
  Hii(const Hii&) = delete;
  Hii& operator=(const Hii&) = delete;

  EFI_HANDLE Handle() const { return Handle_; }
  hii::PackageDatabase& Database() { return Db_; }
  hii::StringService& Strings() { return Strings_; }
  hii::ImageService& Images() { return Images_; }
  hii::ConfigRouter& Router() { return Router_; }
  Core& GetCore() { return Core_; }

  EFI_HII_DATABASE_PROTOCOL DatabaseProtocol{};
  EFI_HII_STRING_PROTOCOL StringProtocol{};
  EFI_HII_FONT_PROTOCOL FontProtocol{};
  EFI_HII_IMAGE_PROTOCOL ImageProtocol{};
  EFI_HII_CONFIG_ROUTING_PROTOCOL ConfigRoutingProtocol{};

  // The Hii whose protocol structure p is; null for anything else.
  static Hii* FromProtocol(const void* p);

  // Pool memory for results; null when the pool is exhausted.
  void* Allocate(size_t size);
  void Free(void* p);
  // A pool copy of s with its terminator.
  CHAR16* PoolString(const std::u16string& s);

 private:
  class CoreTargets;
  static void FillDatabase(EFI_HII_DATABASE_PROTOCOL* p);
  static void FillString(EFI_HII_STRING_PROTOCOL* p);
  static void FillFont(EFI_HII_FONT_PROTOCOL* p);
  static void FillImage(EFI_HII_IMAGE_PROTOCOL* p);
  static void FillConfigRouting(EFI_HII_CONFIG_ROUTING_PROTOCOL* p);

  Core& Core_;
  hii::PackageDatabase Db_;
  hii::StringService Strings_;
  hii::ImageService Images_;
  std::unique_ptr<CoreTargets> Targets_;
  hii::ConfigRouter Router_;
  EFI_HANDLE Handle_ = nullptr;
};

}  // namespace emu
