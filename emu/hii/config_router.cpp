// Configuration routing by device path.
#include "emu/hii/config_router.h"

#include "emu/hii/config_string.h"

namespace emu::hii {

// Routes multi-configuration strings by cutting them at each "GUID=", resolving the PATH of each
// piece to a driver, and handing that driver a copy of its own piece. Extract and Route work
// through the pieces in order and stop at the first failure, so stores already written by Route
// stay written. Both resolve a piece with Target and turn a driver's stopping point into an index
// of the caller's string with MapProgress. Export starts from the published protocols instead and
// passes over the ones that fail. Strings a driver returns are copied before FreeResult releases
// them.
EFI_HII_CONFIG_ACCESS_PROTOCOL* ConfigRouter::Target(const std::u16string& s, size_t begin, size_t end,
                                                     EFI_STATUS* why) {
  ConfigHeader h;
  std::u16string part = s.substr(begin, end - begin);
  if (!ParseConfigHeader(part, 0, &h)) {
    *why = EFI_INVALID_PARAMETER;
    return nullptr;
  }
  size_t size = DevicePathSize(h.Path.data(), h.Path.size());
  // The END node must close the PATH value exactly: 7fff0400aa gives a size of 4 against 5 bytes
  // and is refused.
  if (size == 0 || size != h.Path.size()) {
    *why = EFI_INVALID_PARAMETER;
    return nullptr;
  }
  EFI_HII_CONFIG_ACCESS_PROTOCOL* t = Targets_.Find(h.Path.data(), size);
  if (!t) *why = EFI_NOT_FOUND;
  return t;
}

size_t ConfigRouter::MapProgress(const std::u16string& sent, const CHAR16* driverProgress, size_t base) {
  const CHAR16* first = sent.c_str();
  // Works only while sent is the very buffer the driver was given. The terminator position counts
  // as inside; null or a pointer elsewhere falls back to base. With base 40, a pointer to sent[5]
  // gives 45.
  if (driverProgress >= first && driverProgress <= first + sent.size()) return base + (size_t)(driverProgress - first);
  return base;
}

EFI_STATUS ConfigRouter::Extract(const std::u16string& request, std::u16string* results, size_t* progress) {
  auto parts = SplitConfigs(request);
  if (parts.empty()) {
    *progress = 0;
    return EFI_INVALID_PARAMETER;
  }
  std::u16string out;
  for (const auto& [begin, end] : parts) {
    EFI_STATUS why = EFI_SUCCESS;
    EFI_HII_CONFIG_ACCESS_PROTOCOL* t = Target(request, begin, end, &why);
    if (!t) {
      *progress = begin;
      return why;
    }
    std::u16string sent = request.substr(begin, end - begin);
    CHAR16* driverProgress = nullptr;
    CHAR16* res = nullptr;
    EFI_STATUS s = t->ExtractConfig(t, (CHAR16*)sent.c_str(), &driverProgress, &res);
    std::u16string text;
    bool readable = !res || ReadConfigString(res, &text);
    // Released before the status is looked at, so a driver that fails yet returns a string does
    // not leak it.
    if (res) Targets_.FreeResult(res);
    if (EFI_ERROR(s)) {
      *progress = MapProgress(sent, driverProgress, begin);
      return s;
    }
    if (!res || !readable) {  // a driver answering success must hand back a bounded string
      *progress = begin;
      return EFI_DEVICE_ERROR;
    }
    // An empty result adds no separator, which keeps "&&" out of the joined string.
    if (!out.empty() && !text.empty()) out += u"&";
    out += text;
  }
  *results = std::move(out);
  *progress = request.size();
  return EFI_SUCCESS;
}

EFI_STATUS ConfigRouter::Route(const std::u16string& configuration, size_t* progress) {
  auto parts = SplitConfigs(configuration);
  if (parts.empty()) {
    *progress = 0;
    return EFI_INVALID_PARAMETER;
  }
  for (const auto& [begin, end] : parts) {
    EFI_STATUS why = EFI_SUCCESS;
    EFI_HII_CONFIG_ACCESS_PROTOCOL* t = Target(configuration, begin, end, &why);
    if (!t) {
      *progress = begin;
      return why;
    }
    std::u16string sent = configuration.substr(begin, end - begin);
    CHAR16* driverProgress = nullptr;
    EFI_STATUS s = t->RouteConfig(t, (CHAR16*)sent.c_str(), &driverProgress);
    if (EFI_ERROR(s)) {
      *progress = MapProgress(sent, driverProgress, begin);
      return s;
    }
  }
  *progress = configuration.size();
  return EFI_SUCCESS;
}

EFI_STATUS ConfigRouter::Export(std::u16string* results) {
  std::u16string out;
  for (EFI_HII_CONFIG_ACCESS_PROTOCOL* t : Targets_.All()) {
    CHAR16* driverProgress = nullptr;
    CHAR16* res = nullptr;
    EFI_STATUS s = t->ExtractConfig(t, nullptr, &driverProgress, &res);
    std::u16string text;
    bool readable = res && ReadConfigString(res, &text);
    if (res) Targets_.FreeResult(res);
    // A failing, unreadable or empty answer must not cost the other drivers their place in the
    // export.
    if (EFI_ERROR(s) || !readable || text.empty()) continue;
    if (!out.empty()) out += u"&";
    out += text;
  }
  *results = std::move(out);
  return EFI_SUCCESS;
}

}  // namespace emu::hii
