// Locating and keeping the HII protocols. What was located belongs to one
// start of the driver: a new start (new system tables) looks again.
#include "engine/core/hii_protocols.h"

#include "engine/core/driver_globals.h"

namespace {

// Locates the HII protocols through boot services and keeps their pointers in one record tagged
// with the driver start. Every accessor first calls SyncWithStart, which empties the record once
// gDriverStartCount has changed. Font and Database are located only by HiiLocateProtocols, so
// their accessors return null until it has found them in this start. String, Image and Config
// Routing are also located on demand by their own accessors.
struct HII_PROTOCOLS {
  UINTN StartCount;
  EFI_HII_FONT_PROTOCOL* Font;
  EFI_HII_DATABASE_PROTOCOL* Database;
  EFI_HII_STRING_PROTOCOL* String;
  EFI_HII_CONFIG_ROUTING_PROTOCOL* ConfigRouting;
  // Set only by a successful Locate, so TRUE implies that ConfigRouting is not null.
  BOOLEAN ConfigRoutingFound;
  EFI_HII_IMAGE_PROTOCOL* Image;
};

HII_PROTOCOLS gHii = {};

// Forgets what an earlier start located.
VOID SyncWithStart() {
  if (gHii.StartCount != gDriverStartCount) {
    gHii = {};
    // Must follow the reset, which also clears StartCount.
    gHii.StartCount = gDriverStartCount;
  }
}

// A failed lookup clears *Interface, so a stale pointer does not survive it; without boot services
// *Interface stays as it was. Success with a null interface is turned into EFI_NOT_FOUND.
template <typename T>
EFI_STATUS Locate(const EFI_GUID& Guid, T** Interface) {
  if (gBS == nullptr) {
    return EFI_NOT_READY;
  }
  VOID* Found = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(GuidPtr(Guid), nullptr, &Found);
  if (EFI_ERROR(Status) || Found == nullptr) {
    *Interface = nullptr;
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  *Interface = static_cast<T*>(Found);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS HiiLocateProtocols() {
  SyncWithStart();
  if (!gHii.ConfigRoutingFound) {
    gHii.ConfigRoutingFound = !EFI_ERROR(Locate(gEfiHiiConfigRoutingProtocolGuid, &gHii.ConfigRouting));
  }
  // The Image protocol is looked for as well; without it only images fail.
  if (gHii.Image == nullptr) Locate(gEfiHiiImageProtocolGuid, &gHii.Image);
  // From here the first failure returns, so a missing Font leaves Database and String untried in
  // this call.
  EFI_STATUS Status = Locate(gEfiHiiFontProtocolGuid, &gHii.Font);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = Locate(gEfiHiiDatabaseProtocolGuid, &gHii.Database);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return Locate(gEfiHiiStringProtocolGuid, &gHii.String);
}

EFI_HII_IMAGE_PROTOCOL* HiiImageProtocol() {
  SyncWithStart();
  if (gHii.Image == nullptr) Locate(gEfiHiiImageProtocolGuid, &gHii.Image);
  return gHii.Image;
}

EFI_HII_FONT_PROTOCOL* HiiFontProtocol() {
  SyncWithStart();
  return gHii.Font;
}

EFI_HII_DATABASE_PROTOCOL* HiiDatabaseProtocol() {
  SyncWithStart();
  return gHii.Database;
}

EFI_HII_STRING_PROTOCOL* HiiStringProtocol() {
  SyncWithStart();
  if (gHii.String == nullptr) {
    Locate(gEfiHiiStringProtocolGuid, &gHii.String);
  }
  return gHii.String;
}

EFI_HII_CONFIG_ROUTING_PROTOCOL* HiiConfigRoutingProtocol() {
  SyncWithStart();
  if (!gHii.ConfigRoutingFound) {
    gHii.ConfigRoutingFound = !EFI_ERROR(Locate(gEfiHiiConfigRoutingProtocolGuid, &gHii.ConfigRouting));
  }
  return gHii.ConfigRouting;
}

BOOLEAN HiiConfigRoutingFound() {
  SyncWithStart();
  return gHii.ConfigRoutingFound;
}

EFI_STATUS HiiPackageListDriver(EFI_HII_HANDLE HiiHandle, EFI_HANDLE* DriverHandle) {
  if (HiiHandle == nullptr || DriverHandle == nullptr) return EFI_INVALID_PARAMETER;
  // The status is not needed, as the pointer fetched next tells whether Database is there.
  if (HiiDatabaseProtocol() == nullptr) HiiLocateProtocols();
  EFI_HII_DATABASE_PROTOCOL* Database = HiiDatabaseProtocol();
  if (Database == nullptr) return EFI_NOT_FOUND;
  EFI_HANDLE Driver = nullptr;
  EFI_STATUS Status = Database->GetPackageListHandle(Database, HiiHandle, &Driver);
  if (EFI_ERROR(Status)) return Status;
  // *DriverHandle is written only on success, so a caller's value survives every failure.
  if (Driver == nullptr) return EFI_NOT_FOUND;
  *DriverHandle = Driver;
  return EFI_SUCCESS;
}
