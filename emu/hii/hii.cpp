// emu::Hii: installation, ownership lookup, pool helpers, and the
// configuration targets found through the core's handle database.
#include "emu/hii/hii.h"

#include <cstring>
#include <unordered_map>

#include "uefi/protocol/device_path.h"
#include "uefi/protocol/hii_config_access.h"

namespace emu {

namespace {

// Publishes five protocol structures embedded in one object and maps each structure's address back
// to that object, since an EFIAPI entry gets only its This pointer to work from. The constructor
// fills the tables, registers their addresses and then installs them; the destructor uninstalls
// first and unregisters after. Configuration requests reach drivers through a ConfigTargets
// implementation that asks the core's handle database on each call, so no driver interface is
// cached. The pool helpers produce the results that callers later release.
std::unordered_map<const void*, Hii*>& Registry() {
  static std::unordered_map<const void*, Hii*> r;
  return r;
}

}  // namespace

// Access protocols by exact device path: LocateDevicePath on the access
// protocol, and the whole path consumed.
class Hii::CoreTargets : public hii::ConfigTargets {
 public:
  explicit CoreTargets(Core& core) : Core_(core) {}

  EFI_HII_CONFIG_ACCESS_PROTOCOL* Find(const uint8_t* path, size_t size) override {
    // LocateDevicePath takes a mutable pointer and moves dp past the part it matched, so it works
    // on a copy that must outlive the end-node test below. If a handle has path A/B and the
    // request is A/B/C, dp stops at C and the lookup yields null.
    std::vector<uint8_t> copy(path, path + size);
    EFI_DEVICE_PATH_PROTOCOL* dp = (EFI_DEVICE_PATH_PROTOCOL*)copy.data();
    EFI_HANDLE handle = nullptr;
    EFI_BOOT_SERVICES* bs = Core_.BootServices();
    if (EFI_ERROR(bs->LocateDevicePath(GuidPtr(gEfiHiiConfigAccessProtocolGuid), &dp, &handle))) return nullptr;
    if (!IsDevicePathEnd(dp)) return nullptr;  // only a prefix matched
    void* iface = nullptr;
    if (EFI_ERROR(bs->HandleProtocol(handle, GuidPtr(gEfiHiiConfigAccessProtocolGuid), &iface))) return nullptr;
    return (EFI_HII_CONFIG_ACCESS_PROTOCOL*)iface;
  }

  std::vector<EFI_HII_CONFIG_ACCESS_PROTOCOL*> All() override {
    std::vector<EFI_HII_CONFIG_ACCESS_PROTOCOL*> out;
    EFI_BOOT_SERVICES* bs = Core_.BootServices();
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    // A failed search, which includes finding no handle at all, yields an empty list rather than
    // an error.
    if (EFI_ERROR(bs->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiHiiConfigAccessProtocolGuid), nullptr, &count,
                                         &handles)))
      return out;
    for (UINTN i = 0; i < count; ++i) {
      void* iface = nullptr;
      if (!EFI_ERROR(bs->HandleProtocol(handles[i], GuidPtr(gEfiHiiConfigAccessProtocolGuid), &iface)) && iface)
        out.push_back((EFI_HII_CONFIG_ACCESS_PROTOCOL*)iface);
    }
    // LocateHandleBuffer allocates the array from pool and leaves it to the caller. The interface
    // pointers in out don't depend on it.
    bs->FreePool(handles);
    return out;
  }

  void FreeResult(CHAR16* s) override { Core_.BootServices()->FreePool(s); }

 private:
  Core& Core_;
};

// Members initialise in the order hii.h declares them: Db_ must precede Strings_ and Images_, and
// Targets_ must precede Router_, which is given a reference to the object it owns.
Hii::Hii(Core& core)
    : Core_(core),
      Db_(&core.GetRecorder()),
      Strings_(Db_),
      Images_(Db_),
      Targets_(std::make_unique<CoreTargets>(core)),
      Router_(*Targets_) {
  FillDatabase(&DatabaseProtocol);
  FillString(&StringProtocol);
  FillFont(&FontProtocol);
  FillImage(&ImageProtocol);
  FillConfigRouting(&ConfigRoutingProtocol);
  // Registration comes before installation because installing can run protocol notifications, and
  // these may call an entry straight away.
  for (const void* p : {(const void*)&DatabaseProtocol, (const void*)&StringProtocol, (const void*)&FontProtocol,
                        (const void*)&ImageProtocol, (const void*)&ConfigRoutingProtocol})
    Registry()[p] = this;
  EFI_STATUS s = core.BootServices()->InstallMultipleProtocolInterfaces(
      &Handle_, GuidPtr(gEfiHiiDatabaseProtocolGuid), &DatabaseProtocol, GuidPtr(gEfiHiiStringProtocolGuid),
      &StringProtocol, GuidPtr(gEfiHiiFontProtocolGuid), &FontProtocol, GuidPtr(gEfiHiiImageProtocolGuid),
      &ImageProtocol, GuidPtr(gEfiHiiConfigRoutingProtocolGuid), &ConfigRoutingProtocol, nullptr);
  // The object stays alive after a failed install; a null handle tells the destructor to skip the
  // uninstall.
  if (EFI_ERROR(s)) {
    core.GetRecorder().Event("hii_install_failed", {RecordField("status", (uint64_t)s)});
    Handle_ = nullptr;
  }
}

Hii::~Hii() {
  if (Handle_ && HaveCore()) {
    Core_.BootServices()->UninstallMultipleProtocolInterfaces(
        Handle_, GuidPtr(gEfiHiiDatabaseProtocolGuid), &DatabaseProtocol, GuidPtr(gEfiHiiStringProtocolGuid),
        &StringProtocol, GuidPtr(gEfiHiiFontProtocolGuid), &FontProtocol, GuidPtr(gEfiHiiImageProtocolGuid),
        &ImageProtocol, GuidPtr(gEfiHiiConfigRoutingProtocolGuid), &ConfigRoutingProtocol, nullptr);
  }
  // Runs even if the install failed, because registration happened regardless. An entry left
  // behind would map to a destroyed Hii.
  for (const void* p : {(const void*)&DatabaseProtocol, (const void*)&StringProtocol, (const void*)&FontProtocol,
                        (const void*)&ImageProtocol, (const void*)&ConfigRoutingProtocol})
    Registry().erase(p);
}

// Compares the address without dereferencing p, so null or a foreign pointer simply misses.
Hii* Hii::FromProtocol(const void* p) {
  auto it = Registry().find(p);
  return it == Registry().end() ? nullptr : it->second;
}

void* Hii::Allocate(size_t size) {
  void* p = nullptr;
  if (EFI_ERROR(Core_.BootServices()->AllocatePool(EfiBootServicesData, size, &p))) return nullptr;
  return p;
}

// Accepts null so that failure paths can free a block without checking whether it was allocated.
void Hii::Free(void* p) {
  if (p) Core_.BootServices()->FreePool(p);
}

// Gives null if the pool is exhausted. "abc" takes (3 + 1) * 2 = 8 bytes.
CHAR16* Hii::PoolString(const std::u16string& s) {
  CHAR16* p = (CHAR16*)Allocate((s.size() + 1) * sizeof(CHAR16));
  if (p) std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(CHAR16));
  return p;
}

}  // namespace emu
