// EFI_BOOT_SERVICES: the table of boot-time services, members in the
// order of the UEFI specification (checked by the offsets at the end).
#pragma once

#include "uefi/uefi_base.h"

// Declares the table through which UEFI code calls firmware services until ExitBootServices
// succeeds. The constants and enums supply argument values, the function pointer types fix each
// call's signature and EFIAPI calling convention, and EFI_BOOT_SERVICES puts those pointers in the
// order the firmware uses. Callers reach a service purely by its offset in the table, so the
// assertions at the end stop the build when a member moves.
struct EFI_DEVICE_PATH_PROTOCOL;

// Stored little-endian, the low byte 0x42 comes first, so memory reads B, O, O, T, S, E, R, V.
constexpr UINT64 EFI_BOOT_SERVICES_SIGNATURE = 0x56524553544f4f42ULL;  // "BOOTSERV"

// Event types.
constexpr UINT32 EVT_TIMER = 0x80000000;
constexpr UINT32 EVT_RUNTIME = 0x40000000;
constexpr UINT32 EVT_NOTIFY_WAIT = 0x00000100;
// An event uses either this or EVT_NOTIFY_WAIT, not both: this one queues the notify function when
// the event is signalled, the other when someone waits on or checks it.
constexpr UINT32 EVT_NOTIFY_SIGNAL = 0x00000200;
// Already contains EVT_NOTIFY_SIGNAL (0x200) plus 1, so it is passed as a complete type and not
// combined with other flags.
constexpr UINT32 EVT_SIGNAL_EXIT_BOOT_SERVICES = 0x00000201;
// Includes EVT_RUNTIME (0x40000000) and EVT_NOTIFY_SIGNAL (0x200), because the event fires after
// boot services have ended.
constexpr UINT32 EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE = 0x60000202;

// Runs at the NotifyTpl given when the event was created, so it may call only services allowed at
// that level. Context is the pointer registered with the event and must outlive it.
typedef VOID(EFIAPI* EFI_EVENT_NOTIFY)(IN EFI_EVENT Event, IN VOID* Context);

// The fixed UINT32 base keeps the argument at four bytes whatever the compiler would choose for a
// plain enum.
enum EFI_TIMER_DELAY : UINT32 { TimerCancel, TimerPeriodic, TimerRelative };

enum EFI_INTERFACE_TYPE : UINT32 { EFI_NATIVE_INTERFACE };

// The choice decides which LocateHandle arguments count: AllHandles uses neither Protocol nor
// SearchKey, ByRegisterNotify uses SearchKey, ByProtocol uses Protocol.
enum EFI_LOCATE_SEARCH_TYPE : UINT32 { AllHandles, ByRegisterNotify, ByProtocol };

// OpenProtocol attributes.
constexpr UINT32 EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL = 0x00000001;
constexpr UINT32 EFI_OPEN_PROTOCOL_GET_PROTOCOL = 0x00000002;
constexpr UINT32 EFI_OPEN_PROTOCOL_TEST_PROTOCOL = 0x00000004;
constexpr UINT32 EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER = 0x00000008;
// Records the agent as the controller's managing driver, so a second driver's attempt is refused
// until the first closes the protocol. Combined with EFI_OPEN_PROTOCOL_EXCLUSIVE it is 0x30, which
// asks for the current driver to be disconnected first.
constexpr UINT32 EFI_OPEN_PROTOCOL_BY_DRIVER = 0x00000010;
constexpr UINT32 EFI_OPEN_PROTOCOL_EXCLUSIVE = 0x00000020;

// One record per distinct opener; OpenCount rises when the same agent, controller and attributes
// open the protocol again.
struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};

// Event groups that the UEFI specification defines.
inline constexpr EFI_GUID gEfiEventReadyToBootGuid = {
    0x7CE88FB3, 0x4BD7, 0x4679, {0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B}};
inline constexpr EFI_GUID gEfiEventExitBootServicesGuid = {
    0x27ABF055, 0xB1B8, 0x4C26, {0x80, 0x48, 0x74, 0x8F, 0x37, 0xBA, 0xA2, 0xDF}};
inline constexpr EFI_GUID gEfiEventLegacyBootGuid = {
    0x2A571201, 0x4966, 0x47F6, {0x8B, 0x86, 0xF3, 0x1E, 0x41, 0xF3, 0x2F, 0x10}};
inline constexpr EFI_GUID gEfiEventMemoryMapChangeGuid = {
    0x78BEE926, 0x692F, 0x48FD, {0x9E, 0xDB, 0x01, 0x42, 0x2E, 0xF0, 0xD7, 0xAB}};
inline constexpr EFI_GUID gEfiEventVirtualAddressChangeGuid = {
    0x13FA7698, 0xC831, 0x49C7, {0x87, 0xEA, 0x8F, 0x43, 0xFC, 0xC2, 0x51, 0x96}};

// Returns the previous level, which the caller must keep and hand to RestoreTPL. Raises and
// restores therefore nest, with the latest raise undone first.
typedef EFI_TPL(EFIAPI* EFI_RAISE_TPL)(IN EFI_TPL NewTpl);
typedef VOID(EFIAPI* EFI_RESTORE_TPL)(IN EFI_TPL OldTpl);
// Pages counts 4 KiB units, so 10000 bytes need 3. Memory is also an input for the address-limited
// and fixed-address types, so it must be set before those calls.
typedef EFI_STATUS(EFIAPI* EFI_ALLOCATE_PAGES)(IN EFI_ALLOCATE_TYPE Type, IN EFI_MEMORY_TYPE MemoryType,
                                               IN UINTN Pages, IN OUT EFI_PHYSICAL_ADDRESS* Memory);
// Takes the same page count as the allocation; memory from AllocatePool goes to FreePool instead.
typedef EFI_STATUS(EFIAPI* EFI_FREE_PAGES)(IN EFI_PHYSICAL_ADDRESS Memory, IN UINTN Pages);
// Usually called twice: a buffer that is too small fails but reports the size needed. Allocating
// that buffer can itself grow the map, so leave spare room. Step through the result by
// DescriptorSize, not by sizeof, since firmware may use larger descriptors.
typedef EFI_STATUS(EFIAPI* EFI_GET_MEMORY_MAP)(IN OUT UINTN* MemoryMapSize, OUT EFI_MEMORY_DESCRIPTOR* MemoryMap,
                                               OUT UINTN* MapKey, OUT UINTN* DescriptorSize,
                                               OUT UINT32* DescriptorVersion);
typedef EFI_STATUS(EFIAPI* EFI_ALLOCATE_POOL)(IN EFI_MEMORY_TYPE PoolType, IN UINTN Size, OUT VOID** Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FREE_POOL)(IN VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_CREATE_EVENT)(IN UINT32 Type, IN EFI_TPL NotifyTpl,
                                             IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL,
                                             IN VOID* NotifyContext OPTIONAL, OUT EFI_EVENT* Event);
// TriggerTime counts 100 ns units, so 10000000 is one second. TimerCancel ignores it.
typedef EFI_STATUS(EFIAPI* EFI_SET_TIMER)(IN EFI_EVENT Event, IN EFI_TIMER_DELAY Type, IN UINT64 TriggerTime);
// Index receives the position in the array of the event that ended the wait. The call is refused
// above application level, where CheckEvent can be polled instead.
typedef EFI_STATUS(EFIAPI* EFI_WAIT_FOR_EVENT)(IN UINTN NumberOfEvents, IN EFI_EVENT* Event, OUT UINTN* Index);
typedef EFI_STATUS(EFIAPI* EFI_SIGNAL_EVENT)(IN EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI* EFI_CLOSE_EVENT)(IN EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI* EFI_CHECK_EVENT)(IN EFI_EVENT Event);
// A Handle pointing to null makes the firmware create a new handle and store it there; otherwise
// the protocol is added to the existing one. Interface is kept by pointer, so it must stay valid
// while installed.
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_PROTOCOL_INTERFACE)(IN OUT EFI_HANDLE* Handle, IN EFI_GUID* Protocol,
                                                           IN EFI_INTERFACE_TYPE InterfaceType,
                                                           IN VOID* Interface);
typedef EFI_STATUS(EFIAPI* EFI_REINSTALL_PROTOCOL_INTERFACE)(IN EFI_HANDLE Handle, IN EFI_GUID* Protocol,
                                                             IN VOID* OldInterface, IN VOID* NewInterface);
// Interface must be the same pointer that was installed, as it identifies which instance to
// remove. The call fails while a driver that will not let go still uses it.
typedef EFI_STATUS(EFIAPI* EFI_UNINSTALL_PROTOCOL_INTERFACE)(IN EFI_HANDLE Handle, IN EFI_GUID* Protocol,
                                                             IN VOID* Interface);
typedef EFI_STATUS(EFIAPI* EFI_HANDLE_PROTOCOL)(IN EFI_HANDLE Handle, IN EFI_GUID* Protocol, OUT VOID** Interface);
typedef EFI_STATUS(EFIAPI* EFI_REGISTER_PROTOCOL_NOTIFY)(IN EFI_GUID* Protocol, IN EFI_EVENT Event,
                                                         OUT VOID** Registration);
// BufferSize is in bytes, not handles: four handles need 32 on a 64-bit platform. A short buffer
// fails and the required size is written back.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_HANDLE)(IN EFI_LOCATE_SEARCH_TYPE SearchType, IN EFI_GUID* Protocol OPTIONAL,
                                              IN VOID* SearchKey OPTIONAL, IN OUT UINTN* BufferSize,
                                              OUT EFI_HANDLE* Buffer);
// On success DevicePath is moved forward to the part that the found handle did not match, so
// callers keep their own copy of the start pointer.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_DEVICE_PATH)(IN EFI_GUID* Protocol,
                                                   IN OUT EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                                   OUT EFI_HANDLE* Device);
// An existing entry with the same Guid is replaced, and a null Table removes it.
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_CONFIGURATION_TABLE)(IN EFI_GUID* Guid, IN VOID* Table);
// With a SourceBuffer the image comes from memory and SourceSize must be its length; without one
// it is read through DevicePath. Loading does not run the image: StartImage does.
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_LOAD)(IN BOOLEAN BootPolicy, IN EFI_HANDLE ParentImageHandle,
                                           IN EFI_DEVICE_PATH_PROTOCOL* DevicePath OPTIONAL,
                                           IN VOID* SourceBuffer OPTIONAL, IN UINTN SourceSize,
                                           OUT EFI_HANDLE* ImageHandle);
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_START)(IN EFI_HANDLE ImageHandle, OUT UINTN* ExitDataSize,
                                            OUT CHAR16** ExitData OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_EXIT)(IN EFI_HANDLE ImageHandle, IN EFI_STATUS ExitStatus, IN UINTN ExitDataSize,
                                     IN CHAR16* ExitData OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_UNLOAD)(IN EFI_HANDLE ImageHandle);
// MapKey must come from the latest GetMemoryMap. Any allocation in between makes it stale and the
// call fails, so callers fetch the map again and retry without allocating.
typedef EFI_STATUS(EFIAPI* EFI_EXIT_BOOT_SERVICES)(IN EFI_HANDLE ImageHandle, IN UINTN MapKey);
typedef EFI_STATUS(EFIAPI* EFI_GET_NEXT_MONOTONIC_COUNT)(OUT UINT64* Count);
// Busy-waits rather than yielding; 1000 is one millisecond.
typedef EFI_STATUS(EFIAPI* EFI_STALL)(IN UINTN Microseconds);
// Timeout is in seconds, unlike Stall and SetTimer, and 0 turns the watchdog off.
typedef EFI_STATUS(EFIAPI* EFI_SET_WATCHDOG_TIMER)(IN UINTN Timeout, IN UINT64 WatchdogCode, IN UINTN DataSize,
                                                   IN CHAR16* WatchdogData OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_CONNECT_CONTROLLER)(IN EFI_HANDLE ControllerHandle,
                                                   IN EFI_HANDLE* DriverImageHandle OPTIONAL,
                                                   IN EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath OPTIONAL,
                                                   IN BOOLEAN Recursive);
// A null DriverImageHandle disconnects every driver managing the controller, and a null
// ChildHandle destroys all its children.
typedef EFI_STATUS(EFIAPI* EFI_DISCONNECT_CONTROLLER)(IN EFI_HANDLE ControllerHandle,
                                                      IN EFI_HANDLE DriverImageHandle OPTIONAL,
                                                      IN EFI_HANDLE ChildHandle OPTIONAL);
// AgentHandle, ControllerHandle and Attributes are what the firmware records as the use.
// CloseProtocol must be given the same agent and controller to remove that record.
typedef EFI_STATUS(EFIAPI* EFI_OPEN_PROTOCOL)(IN EFI_HANDLE Handle, IN EFI_GUID* Protocol,
                                              OUT VOID** Interface OPTIONAL, IN EFI_HANDLE AgentHandle,
                                              IN EFI_HANDLE ControllerHandle, IN UINT32 Attributes);
typedef EFI_STATUS(EFIAPI* EFI_CLOSE_PROTOCOL)(IN EFI_HANDLE Handle, IN EFI_GUID* Protocol,
                                               IN EFI_HANDLE AgentHandle, IN EFI_HANDLE ControllerHandle);
typedef EFI_STATUS(EFIAPI* EFI_OPEN_PROTOCOL_INFORMATION)(IN EFI_HANDLE Handle, IN EFI_GUID* Protocol,
                                                          OUT EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer,
                                                          OUT UINTN* EntryCount);
typedef EFI_STATUS(EFIAPI* EFI_PROTOCOLS_PER_HANDLE)(IN EFI_HANDLE Handle, OUT EFI_GUID*** ProtocolBuffer,
                                                     OUT UINTN* ProtocolBufferCount);
// Allocates the array itself and reports a count of handles, not bytes; the caller releases it
// with FreePool.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_HANDLE_BUFFER)(IN EFI_LOCATE_SEARCH_TYPE SearchType,
                                                     IN EFI_GUID* Protocol OPTIONAL, IN VOID* SearchKey OPTIONAL,
                                                     OUT UINTN* NoHandles, OUT EFI_HANDLE** Buffer);
// Returns the first matching instance only, so it suits protocols that exist once.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_PROTOCOL)(IN EFI_GUID* Protocol, IN VOID* Registration OPTIONAL,
                                                OUT VOID** Interface);
// Variadic: (Handle*, Guid*, Interface*, ..., NULL).
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES)(IN OUT EFI_HANDLE* Handle, ...);
typedef EFI_STATUS(EFIAPI* EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES)(IN EFI_HANDLE Handle, ...);
typedef EFI_STATUS(EFIAPI* EFI_CALCULATE_CRC32)(IN VOID* Data, IN UINTN DataSize, OUT UINT32* Crc32);
typedef VOID(EFIAPI* EFI_COPY_MEM)(IN VOID* Destination, IN VOID* Source, IN UINTN Length);
// Size comes before Value, the reverse of the C memset order; swapped arguments would still
// compile.
typedef VOID(EFIAPI* EFI_SET_MEM)(IN VOID* Buffer, IN UINTN Size, IN UINT8 Value);
typedef EFI_STATUS(EFIAPI* EFI_CREATE_EVENT_EX)(IN UINT32 Type, IN EFI_TPL NotifyTpl,
                                                IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL,
                                                IN CONST VOID* NotifyContext OPTIONAL,
                                                IN CONST EFI_GUID* EventGroup OPTIONAL, OUT EFI_EVENT* Event);

// The order is a binary contract with the firmware: inserting, removing or swapping a member makes
// later calls jump to the wrong service.
struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // Task priority
  EFI_RAISE_TPL RaiseTPL;
  EFI_RESTORE_TPL RestoreTPL;
  // Memory
  EFI_ALLOCATE_PAGES AllocatePages;
  EFI_FREE_PAGES FreePages;
  EFI_GET_MEMORY_MAP GetMemoryMap;
  EFI_ALLOCATE_POOL AllocatePool;
  EFI_FREE_POOL FreePool;
  // Events and timers
  EFI_CREATE_EVENT CreateEvent;
  EFI_SET_TIMER SetTimer;
  EFI_WAIT_FOR_EVENT WaitForEvent;
  EFI_SIGNAL_EVENT SignalEvent;
  EFI_CLOSE_EVENT CloseEvent;
  EFI_CHECK_EVENT CheckEvent;
  // Protocol handlers
  EFI_INSTALL_PROTOCOL_INTERFACE InstallProtocolInterface;
  EFI_REINSTALL_PROTOCOL_INTERFACE ReinstallProtocolInterface;
  EFI_UNINSTALL_PROTOCOL_INTERFACE UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL HandleProtocol;
  // Holds the slot at 0xA0 so that RegisterProtocolNotify lands at 0xA8; it is not for use.
  VOID* Reserved;
  EFI_REGISTER_PROTOCOL_NOTIFY RegisterProtocolNotify;
  EFI_LOCATE_HANDLE LocateHandle;
  EFI_LOCATE_DEVICE_PATH LocateDevicePath;
  EFI_INSTALL_CONFIGURATION_TABLE InstallConfigurationTable;
  // Images
  EFI_IMAGE_LOAD LoadImage;
  EFI_IMAGE_START StartImage;
  EFI_EXIT Exit;
  EFI_IMAGE_UNLOAD UnloadImage;
  EFI_EXIT_BOOT_SERVICES ExitBootServices;
  // Miscellaneous
  EFI_GET_NEXT_MONOTONIC_COUNT GetNextMonotonicCount;
  EFI_STALL Stall;
  EFI_SET_WATCHDOG_TIMER SetWatchdogTimer;
  // Driver support
  EFI_CONNECT_CONTROLLER ConnectController;
  EFI_DISCONNECT_CONTROLLER DisconnectController;
  // Open and close protocol
  EFI_OPEN_PROTOCOL OpenProtocol;
  EFI_CLOSE_PROTOCOL CloseProtocol;
  EFI_OPEN_PROTOCOL_INFORMATION OpenProtocolInformation;
  // Library
  EFI_PROTOCOLS_PER_HANDLE ProtocolsPerHandle;
  EFI_LOCATE_HANDLE_BUFFER LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL LocateProtocol;
  EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES InstallMultipleProtocolInterfaces;
  EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES UninstallMultipleProtocolInterfaces;
  // CRC
  EFI_CALCULATE_CRC32 CalculateCrc32;
  // Memory utilities
  EFI_COPY_MEM CopyMem;
  EFI_SET_MEM SetMem;
  EFI_CREATE_EVENT_EX CreateEventEx;
};

// The header takes 24 bytes, hence 0x18; each following pointer takes 8, which makes these offsets
// hold for 64-bit builds only.
static_assert(offsetof(EFI_BOOT_SERVICES, RaiseTPL) == 0x18, "boot services order");
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePool) == 0x40, "boot services order");
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEvent) == 0x50, "boot services order");
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 0x98, "boot services order");
static_assert(offsetof(EFI_BOOT_SERVICES, LoadImage) == 0xC8, "boot services order");
static_assert(offsetof(EFI_BOOT_SERVICES, Stall) == 0xF8, "boot services order");
static_assert(offsetof(EFI_BOOT_SERVICES, OpenProtocol) == 0x118, "boot services order");
// Checks a long run at once: 37 pointers precede it, and 0x18 + 37 * 8 = 0x140.
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140, "boot services order");
static_assert(offsetof(EFI_BOOT_SERVICES, CalculateCrc32) == 0x158, "boot services order");
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEventEx) == 0x170, "boot services order");
// 0x18 + 44 * 8 = 0x178, so a member added after CreateEventEx is caught too.
static_assert(sizeof(EFI_BOOT_SERVICES) == 0x178, "boot services size");
