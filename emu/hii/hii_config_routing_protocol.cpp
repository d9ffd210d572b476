// EFIAPI entries of EFI_HII_CONFIG_ROUTING_PROTOCOL over ConfigRouter and
// the configuration string conversions. Progress always points into the
// caller's own string.
#include "emu/hii/config_string.h"
#include "emu/hii/hii.h"

namespace emu {

namespace {

// Adapts the pointer-based calls of the routing protocol to ConfigRouter and to the free
// conversion functions in hii. An entry ticks the core, finds its Hii from This, copies the
// caller's string into a std::u16string and runs the work on that copy. Where there is a Progress
// argument, the resulting character offset is added to the caller's pointer. Result strings are
// built locally and copied to the pool only after success, so the caller's result pointer stays
// untouched on error.
constexpr size_t kMaxDevicePath = 0x10000;

EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL* This, const EFI_STRING Request,
                                EFI_STRING* Progress, EFI_STRING* Results) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h || !Progress || !Results) return EFI_INVALID_PARAMETER;
  std::u16string request;
  // An unreadable request counts as nothing consumed, so Progress goes back to its start; for a
  // null Request it becomes null too.
  if (!Request || !hii::ReadConfigString(Request, &request)) {
    *Progress = Request;
    return EFI_INVALID_PARAMETER;
  }
  std::u16string results;
  size_t progress = 0;
  // Progress is stored before the status is tested, so a failing caller also learns where
  // processing stopped. The offset counts CHAR16 units: 5 means Request + 5, which is 10 bytes in.
  EFI_STATUS s = h->Router().Extract(request, &results, &progress);
  *Progress = Request + progress;
  if (EFI_ERROR(s)) return s;
  CHAR16* out = h->PoolString(results);
  // By now Progress is already set; only Results is left alone.
  if (!out) return EFI_OUT_OF_RESOURCES;
  *Results = out;
  return EFI_SUCCESS;
}

// Takes no request string, hence no Progress: the router builds the whole result itself.
EFI_STATUS EFIAPI ExportConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL* This, EFI_STRING* Results) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h || !Results) return EFI_INVALID_PARAMETER;
  std::u16string results;
  EFI_STATUS s = h->Router().Export(&results);
  if (EFI_ERROR(s)) return s;
  CHAR16* out = h->PoolString(results);
  if (!out) return EFI_OUT_OF_RESOURCES;
  *Results = out;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL* This, const EFI_STRING Configuration,
                              EFI_STRING* Progress) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h || !Progress) return EFI_INVALID_PARAMETER;
  std::u16string config;
  if (!Configuration || !hii::ReadConfigString(Configuration, &config)) {
    *Progress = Configuration;
    return EFI_INVALID_PARAMETER;
  }
  size_t progress = 0;
  // Routing produces no string, so after Progress is stored the router's status is returned as it
  // is, success or failure.
  EFI_STATUS s = h->Router().Route(config, &progress);
  *Progress = Configuration + progress;
  return s;
}

EFI_STATUS EFIAPI BlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL* This, const EFI_STRING ConfigRequest,
                                const UINT8* Block, const UINTN BlockSize, EFI_STRING* Config,
                                EFI_STRING* Progress) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  // Progress is checked apart from the other arguments because their failure path writes through
  // it.
  if (!h || !Progress) return EFI_INVALID_PARAMETER;
  std::u16string request;
  if (!ConfigRequest || !Block || !Config || !hii::ReadConfigString(ConfigRequest, &request)) {
    *Progress = ConfigRequest;
    return EFI_INVALID_PARAMETER;
  }
  std::u16string config;
  size_t progress = 0;
  // The hii:: qualifier selects the pure conversion, which shares this entry's name. The router
  // plays no part; h serves only to validate This and to allocate the result.
  EFI_STATUS s = hii::BlockToConfig(request, Block, BlockSize, &config, &progress);
  *Progress = ConfigRequest + progress;
  if (EFI_ERROR(s)) return s;
  CHAR16* out = h->PoolString(config);
  if (!out) return EFI_OUT_OF_RESOURCES;
  *Config = out;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL* This, const EFI_STRING ConfigResp,
                                UINT8* Block, UINTN* BlockSize, EFI_STRING* Progress) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h || !Progress) return EFI_INVALID_PARAMETER;
  std::u16string resp;
  if (!ConfigResp || !Block || !BlockSize || !hii::ReadConfigString(ConfigResp, &resp)) {
    *Progress = ConfigResp;
    return EFI_INVALID_PARAMETER;
  }
  // The conversion reads size as the block's capacity and may change it, so it works on a local
  // rather than on the caller's variable.
  size_t size = *BlockSize, progress = 0;
  EFI_STATUS s = hii::ConfigToBlock(resp, Block, &size, &progress);
  *Progress = ConfigResp + progress;
  // Only these two outcomes pass a size back. After other errors the caller's BlockSize keeps the
  // value it came in with.
  if (s == EFI_SUCCESS || s == EFI_BUFFER_TOO_SMALL) *BlockSize = size;
  return s;
}

EFI_STATUS EFIAPI GetAltConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL* This, const EFI_STRING ConfigResp,
                               const EFI_GUID* Guid, const EFI_STRING Name,
                               const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const UINT16* AltCfgId,
                               EFI_STRING* AltCfgResp) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  std::u16string resp, name;
  if (!h || !ConfigResp || !AltCfgResp || !hii::ReadConfigString(ConfigResp, &resp)) return EFI_INVALID_PARAMETER;
  // Name is optional, but one that is given must be readable.
  if (Name && !hii::ReadConfigString(Name, &name)) return EFI_INVALID_PARAMETER;
  std::vector<uint8_t> path;
  if (DevicePath) {
    // The walk over the caller's path is capped at 0x10000 (65536) bytes, and a size of 0 means no
    // usable path was found within that limit.
    size_t size = hii::DevicePathSize((const uint8_t*)DevicePath, kMaxDevicePath);
    if (size == 0) return EFI_INVALID_PARAMETER;
    path.assign((const uint8_t*)DevicePath, (const uint8_t*)DevicePath + size);
  }
  std::u16string out;
  // Omitted filters are forwarded as null rather than as empty values, so the conversion can tell
  // "not given" from "given but empty". Guid and AltCfgId go through unchanged for the same
  // reason.
  EFI_STATUS s = hii::GetAltConfig(resp, Guid, Name ? &name : nullptr, DevicePath ? &path : nullptr, AltCfgId, &out);
  if (EFI_ERROR(s)) return s;
  CHAR16* p = h->PoolString(out);
  if (!p) return EFI_OUT_OF_RESOURCES;
  *AltCfgResp = p;
  return EFI_SUCCESS;
}

}  // namespace

// Called by the constructor before installation. hii.h value-initialises the structure, so an
// entry left out here would stay a null function pointer.
void Hii::FillConfigRouting(EFI_HII_CONFIG_ROUTING_PROTOCOL* p) {
  p->ExtractConfig = ExtractConfig;
  p->ExportConfig = ExportConfig;
  p->RouteConfig = RouteConfig;
  p->BlockToConfig = BlockToConfig;
  p->ConfigToBlock = ConfigToBlock;
  p->GetAltConfig = GetAltConfig;
}

}  // namespace emu
