// EFI_HII_DATABASE_PROTOCOL: publishing, updating, listing and exporting
// HII package lists, package notifications, and the keyboard layouts
// carried by keyboard-layout packages.
#pragma once

#include "uefi/hii/hii_package.h"
#include "uefi/uefi_base.h"

// Gives drivers a shared store for HII package lists. NewPackageList returns a handle that the
// update, export and remove calls then use, while registered callbacks learn of changes to
// packages of the type they chose. Keyboard layouts travel inside such lists as packed,
// variable-length records and are looked up by GUID. One layout is current at a time;
// SetKeyboardLayout switches it and signals the event group declared below.
inline constexpr EFI_GUID gEfiHiiDatabaseProtocolGuid = {
    0xEF9FC172, 0xA1B2, 0x4693, {0xB3, 0x27, 0x6D, 0x32, 0xFC, 0x41, 0x60, 0x42}};

// Signalled (as an event group) when the current keyboard layout changes.
inline constexpr EFI_GUID gEfiHiiSetKeyboardLayoutEventGuid = {
    0x14982A4F, 0xB0ED, 0x45B8, {0xA8, 0x11, 0x5A, 0x7A, 0x9B, 0xC2, 0x32, 0xDF}};

// Values are single bits. Registration names the one event wanted, and the callback receives the
// event that occurred.
typedef UINTN EFI_HII_DATABASE_NOTIFY_TYPE;
constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_NEW_PACK = 0x00000001;
constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_REMOVE_PACK = 0x00000002;
constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_EXPORT_PACK = 0x00000004;
constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_ADD_PACK = 0x00000008;

// Physical keys of the keyboard-layout records, in the UEFI specification's order.
enum EFI_KEY : UINT32 {
  // Values count up from 0 to 104 (EfiKeyPause) and are stored in layout records, so inserting or
  // reordering names would remap existing layouts. The order climbs the keyboard from the bottom
  // row to the function keys, left to right: EfiKeyLCtrl is 0, EfiKeySpaceBar 3, EfiKeyLShift 14.
  EfiKeyLCtrl, EfiKeyA0, EfiKeyLAlt, EfiKeySpaceBar, EfiKeyA2, EfiKeyA3, EfiKeyA4, EfiKeyRCtrl,
  EfiKeyLeftArrow, EfiKeyDownArrow, EfiKeyRightArrow, EfiKeyZero, EfiKeyPeriod, EfiKeyEnter,
  EfiKeyLShift, EfiKeyB0, EfiKeyB1, EfiKeyB2, EfiKeyB3, EfiKeyB4, EfiKeyB5, EfiKeyB6, EfiKeyB7,
  EfiKeyB8, EfiKeyB9, EfiKeyB10, EfiKeyRShift, EfiKeyUpArrow, EfiKeyOne, EfiKeyTwo, EfiKeyThree,
  EfiKeyCapsLock, EfiKeyC1, EfiKeyC2, EfiKeyC3, EfiKeyC4, EfiKeyC5, EfiKeyC6, EfiKeyC7, EfiKeyC8,
  EfiKeyC9, EfiKeyC10, EfiKeyC11, EfiKeyC12, EfiKeyFour, EfiKeyFive, EfiKeySix, EfiKeyPlus,
  EfiKeyTab, EfiKeyD1, EfiKeyD2, EfiKeyD3, EfiKeyD4, EfiKeyD5, EfiKeyD6, EfiKeyD7, EfiKeyD8,
  EfiKeyD9, EfiKeyD10, EfiKeyD11, EfiKeyD12, EfiKeyD13, EfiKeyDel, EfiKeyEnd, EfiKeyPgDn,
  EfiKeySeven, EfiKeyEight, EfiKeyNine, EfiKeyE0, EfiKeyE1, EfiKeyE2, EfiKeyE3, EfiKeyE4,
  EfiKeyE5, EfiKeyE6, EfiKeyE7, EfiKeyE8, EfiKeyE9, EfiKeyE10, EfiKeyE11, EfiKeyE12,
  EfiKeyBackSpace, EfiKeyIns, EfiKeyHome, EfiKeyPgUp, EfiKeyNLck, EfiKeySlash, EfiKeyAsterisk,
  EfiKeyMinus, EfiKeyEsc, EfiKeyF1, EfiKeyF2, EfiKeyF3, EfiKeyF4, EfiKeyF5, EfiKeyF6, EfiKeyF7,
  EfiKeyF8, EfiKeyF9, EfiKeyF10, EfiKeyF11, EfiKeyF12, EfiKeyPrint, EfiKeySLck, EfiKeyPause
};

#pragma pack(push, 1)

// Packing matters because an array of these starts 23 bytes into a layout, at an odd offset. Copy
// a descriptor out, or access it through the packed type, rather than taking pointers to its
// fields.
struct EFI_KEY_DESCRIPTOR {
  EFI_KEY Key;
  CHAR16 Unicode;
  CHAR16 ShiftedUnicode;
  CHAR16 AltGrUnicode;
  CHAR16 ShiftedAltGrUnicode;
  // Holds one code from the EFI_*_MODIFIER list, not a mask; EFI_NULL_MODIFIER marks a key with no
  // special function.
  UINT16 Modifier;
  // A mask: a letter key typically combines the shift and caps lock bits, giving 0x0003.
  UINT16 AffectedAttribute;
};

// One layout; LayoutLength counts the whole record with its descriptors
// and description strings.
struct EFI_HII_KEYBOARD_LAYOUT {
  // Records vary in size, so a walk to the next layout adds this value to the current record's
  // address. Being 16 bits wide, it limits a layout to 65535 bytes.
  UINT16 LayoutLength;
  EFI_GUID Guid;
  // Counted from the start of this layout record, not of the package. With 105 descriptors the
  // strings can begin no earlier than 23 + 105 * 16 = 1703.
  UINT32 LayoutDescriptorStringOffset;
  UINT8 DescriptorCount;
  // EFI_KEY_DESCRIPTOR Descriptors[DescriptorCount] follow.
};

struct EFI_HII_KEYBOARD_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  // Layouts follow back to back without alignment padding; the first starts at byte 6 of the
  // package and later ones are reached through LayoutLength.
  UINT16 LayoutCount;
  // EFI_HII_KEYBOARD_LAYOUT Layout[] follow.
};

#pragma pack(pop)

// EFI_KEY_DESCRIPTOR.AffectedAttribute.
constexpr UINT16 EFI_AFFECTED_BY_STANDARD_SHIFT = 0x0001;
constexpr UINT16 EFI_AFFECTED_BY_CAPS_LOCK = 0x0002;
constexpr UINT16 EFI_AFFECTED_BY_NUM_LOCK = 0x0004;

// EFI_KEY_DESCRIPTOR.Modifier (the common ones).
constexpr UINT16 EFI_NULL_MODIFIER = 0x0000;
// These are consecutive codes, so compare them for equality. Testing bits fails: 0x0003 is left
// alt, not left and right control together.
constexpr UINT16 EFI_LEFT_CONTROL_MODIFIER = 0x0001;
constexpr UINT16 EFI_RIGHT_CONTROL_MODIFIER = 0x0002;
constexpr UINT16 EFI_LEFT_ALT_MODIFIER = 0x0003;
constexpr UINT16 EFI_RIGHT_ALT_MODIFIER = 0x0004;
constexpr UINT16 EFI_ALT_GR_MODIFIER = 0x0005;
constexpr UINT16 EFI_INSERT_MODIFIER = 0x0006;
constexpr UINT16 EFI_DELETE_MODIFIER = 0x0007;
constexpr UINT16 EFI_PAGE_DOWN_MODIFIER = 0x0008;
constexpr UINT16 EFI_PAGE_UP_MODIFIER = 0x0009;
constexpr UINT16 EFI_HOME_MODIFIER = 0x000A;
constexpr UINT16 EFI_END_MODIFIER = 0x000B;
constexpr UINT16 EFI_LEFT_SHIFT_MODIFIER = 0x000C;
constexpr UINT16 EFI_RIGHT_SHIFT_MODIFIER = 0x000D;
constexpr UINT16 EFI_CAPS_LOCK_MODIFIER = 0x000E;
constexpr UINT16 EFI_NUM_LOCK_MODIFIER = 0x000F;

struct EFI_HII_DATABASE_PROTOCOL;

// PackageGuid carries a value for GUID-type packages and is null for other types, so a callback
// must look at PackageType before reading it.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_NOTIFY)(IN UINT8 PackageType, IN CONST EFI_GUID* PackageGuid,
                                                    IN CONST EFI_HII_PACKAGE_HEADER* Package,
                                                    IN EFI_HII_HANDLE Handle,
                                                    IN EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);

// The database keeps its own copy of PackageList, so the caller may release its buffer after
// success. DriverHandle ties the list to a driver and is what GetPackageListHandle later returns.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_NEW_PACK)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                      IN CONST EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                                      IN CONST EFI_HANDLE DriverHandle OPTIONAL,
                                                      OUT EFI_HII_HANDLE* Handle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_REMOVE_PACK)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                         IN EFI_HII_HANDLE Handle);
// Replacement works by package type: existing packages of a type present in the new list are
// dropped and the new ones added, while types it does not mention stay. A list holding one string
// package therefore replaces the strings of every language.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_UPDATE_PACK)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                         IN EFI_HII_HANDLE Handle,
                                                         IN CONST EFI_HII_PACKAGE_LIST_HEADER* PackageList);
// HandleBufferLength is in bytes, not handles: room for 4 handles is 32. If it is too small the
// call fails with EFI_BUFFER_TOO_SMALL and stores the needed length, so callers size first and
// fetch second.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_LIST_PACKS)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                        IN UINT8 PackageType, IN EFI_GUID* PackageGuid OPTIONAL,
                                                        IN OUT UINTN* HandleBufferLength,
                                                        OUT EFI_HII_HANDLE* Handle);
// A null Handle exports all lists, placed one after another in Buffer. The same sizing call
// applies, and the size may grow if lists are added between the two calls.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_EXPORT_PACKS)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                          IN EFI_HII_HANDLE Handle OPTIONAL,
                                                          IN OUT UINTN* BufferSize,
                                                          OUT EFI_HII_PACKAGE_LIST_HEADER* Buffer);
// Keep *NotifyHandle, since UnregisterPackageNotify needs it. A driver that unloads without
// unregistering leaves a callback pointer into freed code.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_REGISTER_NOTIFY)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                             IN UINT8 PackageType,
                                                             IN EFI_GUID* PackageGuid OPTIONAL,
                                                             IN EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                                             IN EFI_HII_DATABASE_NOTIFY_TYPE NotifyType,
                                                             OUT EFI_HANDLE* NotifyHandle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_UNREGISTER_NOTIFY)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                               IN EFI_HANDLE NotificationHandle);
// The length is in bytes and 16 bits wide: 4 layout GUIDs need 64.
typedef EFI_STATUS(EFIAPI* EFI_HII_FIND_KEYBOARD_LAYOUTS)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                          IN OUT UINT16* KeyGuidBufferLength,
                                                          OUT EFI_GUID* KeyGuidBuffer);
// A null KeyGuid asks for the current layout. KeyboardLayoutLength must cover descriptors and
// strings too, so sizeof(EFI_HII_KEYBOARD_LAYOUT) is not enough.
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_KEYBOARD_LAYOUT)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                        IN EFI_GUID* KeyGuid OPTIONAL,
                                                        IN OUT UINT16* KeyboardLayoutLength,
                                                        OUT EFI_HII_KEYBOARD_LAYOUT* KeyboardLayout);
typedef EFI_STATUS(EFIAPI* EFI_HII_SET_KEYBOARD_LAYOUT)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                        IN EFI_GUID* KeyGuid);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_GET_PACK_HANDLE)(IN CONST EFI_HII_DATABASE_PROTOCOL* This,
                                                             IN EFI_HII_HANDLE PackageListHandle,
                                                             OUT EFI_HANDLE* DriverHandle);

struct EFI_HII_DATABASE_PROTOCOL {
  EFI_HII_DATABASE_NEW_PACK NewPackageList;
  EFI_HII_DATABASE_REMOVE_PACK RemovePackageList;
  EFI_HII_DATABASE_UPDATE_PACK UpdatePackageList;
  EFI_HII_DATABASE_LIST_PACKS ListPackageLists;
  EFI_HII_DATABASE_EXPORT_PACKS ExportPackageLists;
  EFI_HII_DATABASE_REGISTER_NOTIFY RegisterPackageNotify;
  EFI_HII_DATABASE_UNREGISTER_NOTIFY UnregisterPackageNotify;
  EFI_HII_FIND_KEYBOARD_LAYOUTS FindKeyboardLayouts;
  EFI_HII_GET_KEYBOARD_LAYOUT GetKeyboardLayout;
  EFI_HII_SET_KEYBOARD_LAYOUT SetKeyboardLayout;
  EFI_HII_DATABASE_GET_PACK_HANDLE GetPackageListHandle;
};

static_assert(sizeof(EFI_KEY_DESCRIPTOR) == 16, "key descriptor is 16 bytes");
// 2 + 16 + 4 + 1 = 23; without packing the compiler would pad this, and descriptors would be read
// from the wrong place.
static_assert(sizeof(EFI_HII_KEYBOARD_LAYOUT) == 23, "keyboard layout header is 23 bytes");
static_assert(sizeof(EFI_HII_KEYBOARD_PACKAGE_HDR) == 6, "keyboard package header is 6 bytes");
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, ExportPackageLists) == 0x20, "database protocol order");
// Ten 8-byte pointers come before this one: 10 * 8 = 0x50.
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, GetPackageListHandle) == 0x50, "database protocol order");
