// The browser's copy of a buffer varstore, rewritten from a byte image.
#include "engine/core/browser_var_store.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "uefi/protocol/form_browser2.h"

// Rewrites the browser's copy of a varstore in three steps: fetch its result string, strip the
// values to make a request, and let Config Routing fill that request from the byte image. Only
// elements the browser already listed are pushed, so bytes outside them are left out. The strings
// live in pool buffers that are released on the way.
VOID StripConfigValues(CHAR16* Text) {
  if (Text == nullptr) {
    return;
  }
  static const CHAR16 kValue[] = u"&VALUE=";
  constexpr UINTN kValueLength = 7;
  CHAR16* Out = Text;
  for (const CHAR16* In = Text; *In != 0;) {
    if (CompareWideN(In, kValue, kValueLength) == 0) {
      // The leading '&' goes with the value while the next '&' stays as separator, so
      // "WIDTH=2&VALUE=ab&OFFSET=2" becomes "WIDTH=2&OFFSET=2".
      In += kValueLength;
      while (*In != 0 && *In != u'&') {
        In++;
      }
      continue;
    }
    *Out++ = *In++;
  }
  *Out = 0;
}

namespace {

// The dummy header the request starts with; the routing only reads the
// elements after it.
const CHAR16 kDummyHeader[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&";
// In bytes: 56 UTF-16 characters, the dummy header without its terminator.
constexpr UINTN kHeaderRoom = 112;

}  // namespace

EFI_STATUS SetBrowserVarStoreData(UINTN Size, const UINT8* Data, const EFI_GUID* Guid, const CHAR16* Name) {
  if (Data == nullptr || Guid == nullptr || Name == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_FORM_BROWSER2_PROTOCOL* Browser = nullptr;
  if (gBS == nullptr ||
      EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiFormBrowser2ProtocolGuid), nullptr, (VOID**)&Browser)) ||
      Browser == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_HII_CONFIG_ROUTING_PROTOCOL* Routing = HiiConfigRoutingProtocol();
  if (Routing == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINTN ResultSize = 0;
  CHAR16 Probe = 0;
  // A call with size 0 only asks for the size, so EFI_BUFFER_TOO_SMALL is the one answer that
  // carries on.
  EFI_STATUS Status = Browser->BrowserCallback(Browser, &ResultSize, &Probe, TRUE, const_cast<EFI_GUID*>(Guid), Name);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;
  }
  // Caps the size the browser reports at 16 MiB before it is used for an allocation.
  if (ResultSize > 0x1000000) {
    return EFI_BAD_BUFFER_SIZE;
  }
  UINTN BufferSize = ResultSize + kHeaderRoom;
  UINTN Characters = BufferSize / sizeof(CHAR16);
  // One character more than Characters, which gives the terminator set below a place of its own.
  CHAR16* Request = static_cast<CHAR16*>(PoolAllocZeroed(BufferSize + sizeof(CHAR16)));
  if (Request == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  INTN HeaderLength = FormatWideString(Request, Characters, u"%s", kDummyHeader);
  // A result of 108 bytes makes 220 bytes or 110 characters; less the 56 of the header, 54
  // characters or 108 bytes remain.
  UINTN Room = (Characters - (UINTN)HeaderLength) * sizeof(CHAR16);
  Status = Browser->BrowserCallback(Browser, &Room, Request + HeaderLength, TRUE, const_cast<EFI_GUID*>(Guid), Name);
  if (EFI_ERROR(Status)) {
    PoolFree(Request);
    return Status;
  }
  Request[Characters] = 0;  // whatever the browser wrote, the request ends in the buffer
  StripConfigValues(Request);
  CHAR16* Config = nullptr;
  CHAR16* Progress = nullptr;
  Status = Routing->BlockToConfig(Routing, Request, Data, Size, &Config, &Progress);
  // Progress is not read after this, since BlockToConfig points it into the request.
  PoolFree(Request);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN ConfigSize = WideStrSize(Config);
  Status = Browser->BrowserCallback(Browser, &ConfigSize, Config, FALSE, const_cast<EFI_GUID*>(Guid), Name);
  PoolFree(Config);
  return Status;
}
