// The board's port names on boot options: at setup entry every boot option
// whose path begins with a hard-drive node gets the port of its drive and
// the drive's model appended to its name ("Velk OS (SATA6G_3: model)",
// "(M.2_1: model)", "(M.2_2: model)"), or "(Drive not present)" when the
// drive is gone.
#pragma once

#include "uefi/protocol/device_path.h"

// Socket kinds of GetM2SocketKind.
constexpr UINT16 PORT_SOCKET_SATA = 0;     // a port of a SATA controller: SATA6G_<port + 1>
constexpr UINT16 PORT_SOCKET_ADD_IN = 1;   // device 0 function 0 of an add-in card
constexpr UINT16 PORT_SOCKET_M2_1 = 2;     // the processor's SATA controller
constexpr UINT16 PORT_SOCKET_M2_2 = 3;     // the second die's storage device
constexpr UINT16 PORT_SOCKET_UNKNOWN = 0xFFFF;
constexpr UINT16 PORT_NONE = 0xFF;
constexpr UINTN DRIVE_MODEL_CHARS = 100;

// Handler of ENGINE_HOOK_SETUP_ENTRY: names every hard-drive boot option;
// an option whose name already carries its port name keeps it (setup
// entered twice). Returns 0.
UINTN AddPortNamesToBootOptions();
// A new pool string: Name with the port and model of the drive that Path (a
// short-form hard-drive path) names, or "Name (Drive not present)"; null
// when the path cannot be expanded, the partition's disk is not found or the
// pool is exhausted.
CHAR16* BuildPortBootOptionName(const EFI_DEVICE_PATH_PROTOCOL* Path, const CHAR16* Name);
// The name of a boot option on a drive of that socket kind and port with
// that model (empty or NULL: none), as a new pool string: "Name (SATA6G_<port
// + 1>: Model)" on a SATA port, "Name (M.2_1: Model)" or "M.2_1: Name"
// without a model (M.2_2 alike), else "Name (Model)" or "Name". Null without
// a name or pool.
CHAR16* FormatPortBootOptionName(const CHAR16* Name, const CHAR16* Model, UINT16 SocketKind, UINT16 Port);
// The model of the disk as its driver names it, into Buffer (at least
// DRIVE_MODEL_CHARS characters), trailing blanks removed; the character
// count (0: no name).
UINTN GetDriveModelName(EFI_HANDLE Disk, CHAR16* Buffer);
// The port of the disk (PORT_NONE for none), its socket kind in *SocketKind
// and its IDE channel in *Channel (either may be NULL).
UINT16 GetDrivePortNumber(EFI_HANDLE Disk, UINT16* SocketKind, UINT32* Channel);
// The socket kind of the controller of Path (whose last PCI node is PciNode).
UINT16 GetM2SocketKind(const PCI_DEVICE_PATH* PciNode, const EFI_DEVICE_PATH_PROTOCOL* Path);
// The whole disk of a partition's Block I/O handle; the handle itself when
// it is not a partition or no whole disk is found.
EFI_HANDLE FindWholeDiskHandle(EFI_HANDLE Handle);
