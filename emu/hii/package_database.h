// The HII database proper, without the protocol plumbing: the published
// package lists by HII handle, package notifications and keyboard layouts.
// Services follow the HII Database protocol's semantics and return codes;
// the protocol layer (hii_database_service.cpp) only adds Tick() and the
// pointer checks the protocol needs beyond these.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "emu/hii/package_list.h"
#include "uefi/protocol/hii_database.h"

namespace emu {
class Recorder;
}

namespace emu::hii {

struct PackageListRecord {
  EFI_HII_HANDLE Handle = nullptr;
  uint64_t Serial = 0;  // 1, 2, ...: the handle as records show it
  EFI_HANDLE Driver = nullptr;
  PackageList List;
};

class PackageDatabase {
 public:
  explicit PackageDatabase(Recorder* rec = nullptr) : Rec_(rec) {}
  PackageDatabase(const PackageDatabase&) = delete;
  PackageDatabase& operator=(const PackageDatabase&) = delete;

  // Publishes a package list; NEW_PACK notifications follow for each package.
  // @retval EFI_SUCCESS            *handle is the new list's handle.
  // @retval EFI_INVALID_PARAMETER  list or handle is null, the list is malformed, or a list with
  //                                the same GUID is already published.
  EFI_STATUS NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER* list, EFI_HANDLE driver, EFI_HII_HANDLE* handle);
  // Same, reading at most `available` bytes of list (tests and loaders that know the buffer size).
  EFI_STATUS NewPackageList(const uint8_t* list, size_t available, EFI_HANDLE driver, EFI_HII_HANDLE* handle);
  // REMOVE_PACK notifications for each package, then removal.
  // @retval EFI_NOT_FOUND  No list has this handle.
  EFI_STATUS RemovePackageList(EFI_HII_HANDLE handle);
  // Replaces the packages of the types (GUID packages: of the GUIDs) that
  // the new list carries: REMOVE_PACK then removal for each old one, then
  // each new package is added and ADD_PACK notified.
  // @retval EFI_INVALID_PARAMETER  list is null or malformed.
  // @retval EFI_NOT_FOUND          No list has this handle.
  EFI_STATUS UpdatePackageList(EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER* list);
  EFI_STATUS UpdatePackageList(EFI_HII_HANDLE handle, const uint8_t* list, size_t available);
  // Handles of the lists holding a package of `type` (ALL: every list; GUID: of that GUID).
  // @retval EFI_BUFFER_TOO_SMALL   *bufferLength is set to the bytes needed.
  // @retval EFI_INVALID_PARAMETER  bufferLength null, buffer null with a non-zero length, a GUID
  //                                type without a GUID or a GUID with another type.
  // @retval EFI_NOT_FOUND          No list matches.
  EFI_STATUS ListPackageLists(UINT8 type, const EFI_GUID* guid, UINTN* bufferLength, EFI_HII_HANDLE* buffer);
  // The list of `handle`, or every list one after the other when handle is
  // null, as published (modified string and image packages re-encoded).
  // EXPORT_PACK notifications precede the copy.
  // @retval EFI_BUFFER_TOO_SMALL   *bufferSize is set to the bytes needed.
  // @retval EFI_INVALID_PARAMETER  bufferSize null, or buffer null with a non-zero size.
  // @retval EFI_NOT_FOUND          No list has this handle.
  EFI_STATUS ExportPackageLists(EFI_HII_HANDLE handle, UINTN* bufferSize, EFI_HII_PACKAGE_LIST_HEADER* buffer);
  // @retval EFI_INVALID_PARAMETER  fn or notifyHandle null, no notification type, a GUID type
  //                                without a GUID or a GUID with another type.
  EFI_STATUS RegisterPackageNotify(UINT8 type, const EFI_GUID* guid, EFI_HII_DATABASE_NOTIFY fn,
                                   EFI_HII_DATABASE_NOTIFY_TYPE notifyType, EFI_HANDLE* notifyHandle);
  // @retval EFI_NOT_FOUND  The handle is not a registered notification.
  EFI_STATUS UnregisterPackageNotify(EFI_HANDLE notifyHandle);
  // @retval EFI_NOT_FOUND  No keyboard layout is published.
  EFI_STATUS FindKeyboardLayouts(UINT16* length, EFI_GUID* buffer);
  // guid null: the current layout.
  // @retval EFI_NOT_FOUND         No such layout (or no current one).
  // @retval EFI_BUFFER_TOO_SMALL  *length is set to the layout's length.
  EFI_STATUS GetKeyboardLayout(const EFI_GUID* guid, UINT16* length, EFI_HII_KEYBOARD_LAYOUT* layout);
  // @retval EFI_NOT_FOUND  No such layout.
  EFI_STATUS SetKeyboardLayout(const EFI_GUID* guid);
  // The driver handle given with the list (null when none was).
  // @retval EFI_INVALID_PARAMETER  driver is null.
  // @retval EFI_NOT_FOUND          No list has this handle.
  EFI_STATUS GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE* driver);

  // For the string, image, font and routing services.
  PackageListRecord* Find(EFI_HII_HANDLE handle);
  std::vector<PackageListRecord*> Lists();

 private:
  struct Notification {
    EFI_HANDLE Handle;
    UINT8 Type;
    EFI_GUID Guid;
    EFI_HII_DATABASE_NOTIFY Fn;
    EFI_HII_DATABASE_NOTIFY_TYPE Mask;
  };
  // Whether a notification is registered for events of `type`.
  bool Listened(EFI_HII_DATABASE_NOTIFY_TYPE type) const;
  // Calls the notifications matching package `index` of the list `handle`.
  void Notify(EFI_HII_HANDLE handle, size_t index, EFI_HII_DATABASE_NOTIFY_TYPE type);
  // The layout record of guid in the published keyboard packages, or null.
  const uint8_t* FindLayout(const EFI_GUID& guid);
  void RecordAdded(const PackageListRecord& r);

  Recorder* Rec_;
  std::vector<std::unique_ptr<PackageListRecord>> Lists_;
  std::vector<Notification> Notifications_;
  uint64_t NextSerial_ = 1;
  uint64_t NextNotify_ = 1;
  bool HaveLayout_ = false;
  EFI_GUID CurrentLayout_ = {};
};

// Whether package p is of the (type, guid) a notification or a search names.
bool PackageMatches(const HiiPackage& p, UINT8 type, const EFI_GUID* guid);

}  // namespace emu::hii
