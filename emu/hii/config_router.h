// Routing of configuration strings to the drivers that own the stores:
// each <ConfigRequest>/<ConfigResp> of a multi-configuration string goes to
// the EFI_HII_CONFIG_ACCESS_PROTOCOL found by the device path in its PATH=.
// Where the access protocols live is behind ConfigTargets, so the routing
// is tested without a core; the platform's targets use LocateDevicePath.
#pragma once

#include <string>
#include <vector>

#include "uefi/protocol/hii_config_access.h"

namespace emu::hii {

class ConfigTargets {
 public:
  virtual ~ConfigTargets() = default;
  // The access protocol on the handle whose device path is exactly `path`
  // (`size` bytes, END included), or null.
  virtual EFI_HII_CONFIG_ACCESS_PROTOCOL* Find(const uint8_t* path, size_t size) = 0;
  // Every access protocol published.
  virtual std::vector<EFI_HII_CONFIG_ACCESS_PROTOCOL*> All() = 0;
  // Frees a result string a driver allocated.
  virtual void FreeResult(CHAR16* s) = 0;
};

class ConfigRouter {
 public:
  explicit ConfigRouter(ConfigTargets& targets) : Targets_(targets) {}

  // Each <ConfigRequest> of request to its driver; the results joined by '&'.
  // *progress: request.size() on success, else the index of the failing
  // request's "GUID" (bad header, unknown path) or where the driver stopped.
  // @retval EFI_INVALID_PARAMETER  request is not a <MultiConfigRequest>.
  // @retval EFI_NOT_FOUND          No driver owns a request's PATH.
  // (or the driver's own error)
  EFI_STATUS Extract(const std::u16string& request, std::u16string* results, size_t* progress);
  // Each <ConfigResp> of configuration to its driver.
  EFI_STATUS Route(const std::u16string& configuration, size_t* progress);
  // Everything every driver holds: each access protocol asked with a null
  // request; drivers that fail are left out.
  EFI_STATUS Export(std::u16string* results);

 private:
  // The target of the configuration in s[begin, end); *why on failure.
  EFI_HII_CONFIG_ACCESS_PROTOCOL* Target(const std::u16string& s, size_t begin, size_t end, EFI_STATUS* why);
  // Maps a driver's progress pointer in `sent` back to an index of the caller's string.
  static size_t MapProgress(const std::u16string& sent, const CHAR16* driverProgress, size_t base);

  ConfigTargets& Targets_;
};

}  // namespace emu::hii
