// Port names on boot options: see boot_option_port_names.h.
#include "engine/post/boot_option_port_names.h"

#include "engine/boot/hard_drive_path.h"
#include "engine/core/boot_option_record.h"
#include "engine/core/controller_name.h"
#include "engine/core/device_path_util.h"
#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/processor_platform.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/disk_info.h"
#include "uefi/protocol/pci_io.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

// Ports of drives on an IDE-mode controller, by channel + 2 x device (+ 4
// on function 5, the controller's second half).
constexpr UINT16 kIdePortTable[8] = {0, 1, 2, 3, 4, 5, 6, 5};
// Device paths are walked at most this many nodes deep.
constexpr UINTN kMaxNodes = 64;

// Whether Old already carries what New adds to it (a second setup entry
// names an option again): New is Old followed by a suffix Old already ends
// with, or a prefix followed by Old that Old already begins with, or Old
// itself.
BOOLEAN AlreadyCarries(const CHAR16* Old, const CHAR16* New) {
  const UINTN OldLength = WideStrLen(Old), NewLength = WideStrLen(New);
  // Port names only lengthen a name, so a shorter New cannot contain Old. Returning here also
  // keeps the unsigned subtraction below from wrapping.
  if (NewLength < OldLength) return FALSE;
  const UINTN Added = NewLength - OldLength;
  // With neither a usable port nor a model the formatter returns the bare name, and equal text
  // needs no replacement.
  if (Added == 0) return MemCompare(Old, New, OldLength * sizeof(CHAR16)) == 0;
  // Suffix form: Old "A (B)" and New "A (B) (B)" give Added = 4, and Old already ends with those
  // four characters " (B)". The length bound keeps Old + OldLength - Added from pointing before
  // the start of Old.
  if (Added <= OldLength && MemCompare(New, Old, OldLength * sizeof(CHAR16)) == 0 &&
      MemCompare(Old + OldLength - Added, New + OldLength, Added * sizeof(CHAR16)) == 0) {
    return TRUE;
  }
  // Prefix form, for M.2 drives without a model: Old "M.2_1: A" and New "M.2_1: M.2_1: A" give
  // Added = 7, and Old already begins with those seven characters.
  return Added <= OldLength && MemCompare(New + Added, Old, OldLength * sizeof(CHAR16)) == 0 &&
         MemCompare(Old, New, Added * sizeof(CHAR16)) == 0;
}

// A node shorter than its header ends a walk.
BOOLEAN NodeFits(const EFI_DEVICE_PATH_PROTOCOL* Node) { return DevicePathNodeLength(Node) >= 4; }

template <typename T>
T* Protocol(EFI_HANDLE Handle, const EFI_GUID& Guid) {
  VOID* Interface = nullptr;
  // A null handle is accepted so that a failed LocateOnPath can be passed straight in, as
  // GetM2SocketKind does.
  if (Handle == nullptr || EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(Guid), &Interface))) return nullptr;
  return static_cast<T*>(Interface);
}

// The handle LocateDevicePath finds for Path with Guid (Path is not changed).
EFI_HANDLE LocateOnPath(const EFI_GUID& Guid, const EFI_DEVICE_PATH_PROTOCOL* Path) {
  // LocateDevicePath moves the pointer it is given to the unmatched rest of the path, so a local
  // takes that change. The match is the closest one along the path: the handle may belong to a
  // parent of the device the last node names, and callers here are not told so.
  EFI_DEVICE_PATH_PROTOCOL* Rest = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path);
  EFI_HANDLE Found = nullptr;
  if (Path == nullptr || EFI_ERROR(gBS->LocateDevicePath(GuidPtr(Guid), &Rest, &Found))) return nullptr;
  return Found;
}

// Cuts the last node of a path copy (an end node written in its place);
// FALSE when nothing is left to cut.
BOOLEAN CutLastNode(EFI_DEVICE_PATH_PROTOCOL* Path) {
  EFI_DEVICE_PATH_PROTOCOL* Last = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node = Path;
  // Last trails Node by one step. It stays null when the path is already empty or its first node
  // is malformed, which is how callers learn to stop climbing.
  for (UINTN i = 0; i < kMaxNodes && !IsDevicePathEnd(Node) && NodeFits(Node); ++i) {
    Last = Node;
    Node = NextDevicePathNode(Node);
  }
  if (Last == nullptr) return FALSE;
  // The node is overwritten in place, turning A/B/C/End into A/B/End without a new allocation.
  // Path must therefore be a private copy, not the path installed on a handle.
  Last->Type = END_DEVICE_PATH_TYPE;
  Last->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  SetDevicePathNodeLength(Last, 4);
  return TRUE;
}

BOOLEAN IsLogicalPartition(EFI_HANDLE Handle) {
  EFI_BLOCK_IO_PROTOCOL* BlockIo = Protocol<EFI_BLOCK_IO_PROTOCOL>(Handle, gEfiBlockIoProtocolGuid);
  // A handle without Block I/O or media counts as no partition, so FindWholeDiskHandle returns it
  // unchanged.
  return BlockIo != nullptr && BlockIo->Media != nullptr && BlockIo->Media->LogicalPartition;
}

}  // namespace

EFI_HANDLE FindWholeDiskHandle(EFI_HANDLE Handle) {
  if (gBS == nullptr || !IsLogicalPartition(Handle)) return Handle;
  EFI_DEVICE_PATH_PROTOCOL* Path = Protocol<EFI_DEVICE_PATH_PROTOCOL>(Handle, gEfiDevicePathProtocolGuid);
  if (Path == nullptr) return Handle;
  EFI_DEVICE_PATH_PROTOCOL* Copy = DevPathCopy(Path);
  if (Copy == nullptr) return Handle;
  EFI_HANDLE Current = Handle;
  // Each round drops one node and takes the closest Block I/O handle above. Several rounds are
  // needed when a partition lies inside another or the closest match is still a partition.
  for (UINTN i = 0; i < kMaxNodes && IsLogicalPartition(Current); ++i) {
    if (!CutLastNode(Copy)) break;
    EFI_HANDLE Found = LocateOnPath(gEfiBlockIoProtocolGuid, Copy);
    if (Found == nullptr) break;
    Current = Found;
  }
  FreePoolAndClear(&Copy);
  // The loop can also end on a failed cut, a failed lookup or the node limit with Current still a
  // partition. Handing back the input handle lets BuildPortBootOptionName detect that no disk was
  // found.
  return IsLogicalPartition(Current) ? Handle : Current;
}

// The disk's own driver is asked first, with no child handle. If it gives no name, the parents are
// tried from the nearest upwards, each asked for its name of this disk as a child.
UINTN GetDriveModelName(EFI_HANDLE Disk, CHAR16* Buffer) {
  if (Buffer == nullptr) return 0;
  Buffer[0] = 0;
  if (gBS == nullptr || Disk == nullptr) return 0;
  CHAR16* Name = nullptr;
  BOOLEAN IsChild = FALSE;
  if (GetControllerDisplayName(Disk, nullptr, &Name, &IsChild) == 0) {
    Name = nullptr;
    EFI_DEVICE_PATH_PROTOCOL* Path = Protocol<EFI_DEVICE_PATH_PROTOCOL>(Disk, gEfiDevicePathProtocolGuid);
    EFI_DEVICE_PATH_PROTOCOL* Copy = Path == nullptr ? nullptr : DevPathCopy(Path);
    // Up the path: the controller whose path is exactly the shorter one
    // names the disk as its child.
    for (UINTN i = 0; Copy != nullptr && i < kMaxNodes && CutLastNode(Copy); ++i) {
      // LocateDevicePath advances Rest, while Copy must keep pointing at the start of the
      // allocation for the next cut and the final release.
      EFI_DEVICE_PATH_PROTOCOL* Rest = Copy;
      EFI_HANDLE Controller = nullptr;
      if (EFI_ERROR(gBS->LocateDevicePath(GuidPtr(gEfiDevicePathProtocolGuid), &Rest, &Controller))) break;
      EFI_DEVICE_PATH_PROTOCOL* Own = Protocol<EFI_DEVICE_PATH_PROTOCOL>(Controller, gEfiDevicePathProtocolGuid);
      const UINTN Length = DevPathLength(Copy);
      // The lookup may return a controller further up than the shortened path. Comparing length
      // and bytes rejects it, and the climb goes on until the path names that controller exactly.
      if (Own == nullptr || DevPathLength(Own) != Length || MemCompare(Own, Copy, Length) != 0) continue;
      if (GetControllerDisplayName(Controller, Disk, &Name, &IsChild) != 0) break;
      Name = nullptr;
    }
    FreePoolAndClear(&Copy);
  }
  if (Name == nullptr) return 0;
  FormatWideString(Buffer, DRIVE_MODEL_CHARS, u"%s", Name);
  // Model names may come padded with blanks, which would otherwise show before the closing bracket
  // of the option name.
  UINTN Length = WideStrLen(Buffer);
  while (Length > 0 && Buffer[Length - 1] == u' ') Buffer[--Length] = 0;
  return Length;
}

// Decides by the controller's actual PCI location compared with addresses read at run time, since
// bus numbers are assigned during enumeration. The specific addresses are tested before the
// general device and function rule, which would otherwise claim them: function 2 on the
// processor's bus would come out as a plain SATA port.
UINT16 GetM2SocketKind(const PCI_DEVICE_PATH* PciNode, const EFI_DEVICE_PATH_PROTOCOL* Path) {
  const UINT8 ProcessorBus = PciBridgeSecondaryBus(0, 8, 1);
  const UINT8 ChipsetBus = PciBridgeSecondaryBus(0, 1, 1);
  DIE_DEVICE_ADDRESS Die = {0, 0, 0, 0};
  // Without the die address an M2_2 drive could not be told apart, so no kind is guessed and the
  // formatter falls back to the model alone.
  if (EFI_ERROR(LocateDieDeviceAddress(&Die))) return PORT_SOCKET_UNKNOWN;
  EFI_PCI_IO_PROTOCOL* PciIo = Protocol<EFI_PCI_IO_PROTOCOL>(LocateOnPath(gEfiPciIoProtocolGuid, Path),
                                                             gEfiPciIoProtocolGuid);
  UINTN Segment = 0, Bus = 0, Dev = 0, Fn = 0;
  if (PciIo == nullptr || PciIo->GetLocation == nullptr ||
      EFI_ERROR(PciIo->GetLocation(PciIo, &Segment, &Bus, &Dev, &Fn))) {
    return PORT_SOCKET_SATA;
  }
  if (Bus == ProcessorBus && Dev == 0 && Fn == 2) return PORT_SOCKET_M2_1;
  if (Bus == Die.Bus && Dev == Die.Device && Fn == Die.Function) return PORT_SOCKET_M2_2;
  if (Bus == ChipsetBus && Dev == 0 && Fn == 1) return PORT_SOCKET_SATA;
  if (PciNode != nullptr && (PciNode->Device != 0 || PciNode->Function != 0)) return PORT_SOCKET_SATA;
  return PORT_SOCKET_ADD_IN;
}

UINT16 GetDrivePortNumber(EFI_HANDLE Disk, UINT16* SocketKind, UINT32* Channel) {
  // This start value equals none of the PORT_SOCKET constants. It remains when the disk has no
  // Disk Info protocol, and the formatter then leaves out the port.
  UINT16 Kind = 0xFF;
  UINT16 Port = PORT_NONE;
  const PCI_DEVICE_PATH* LastPci = nullptr;
  const EFI_DEVICE_PATH_PROTOCOL* LastMessaging = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Path =
      gBS == nullptr ? nullptr : Protocol<EFI_DEVICE_PATH_PROTOCOL>(Disk, gEfiDevicePathProtocolGuid);
  const EFI_DEVICE_PATH_PROTOCOL* Node = Path;
  // One walk collects the last PCI node, which is the controller nearest the disk, and the last
  // messaging node, whose subtype later selects how the port is computed.
  for (UINTN i = 0; Node != nullptr && i < kMaxNodes && !IsDevicePathEnd(Node) && NodeFits(Node); ++i) {
    if (Node->Type == HARDWARE_DEVICE_PATH && Node->SubType == HW_PCI_DP &&
        DevicePathNodeLength(Node) >= sizeof(PCI_DEVICE_PATH)) {
      LastPci = reinterpret_cast<const PCI_DEVICE_PATH*>(Node);
    }
    if (Node->Type == MESSAGING_DEVICE_PATH) LastMessaging = Node;
    Node = NextDevicePathNode(Node);
  }
  EFI_DISK_INFO_PROTOCOL* Info = Protocol<EFI_DISK_INFO_PROTOCOL>(Disk, gEfiDiskInfoProtocolGuid);
  if (Path == nullptr || LastPci == nullptr || LastMessaging == nullptr) {
    // A path without a PCI or a messaging node has no port.
    Kind = PORT_SOCKET_SATA;
  } else if (Info != nullptr) {
    Kind = GetM2SocketKind(LastPci, Path);
    UINT32 IdeChannel = 0, IdeDevice = 0;
    if (Info->WhichIde != nullptr && !EFI_ERROR(Info->WhichIde(Info, &IdeChannel, &IdeDevice))) {
      if (Channel != nullptr) *Channel = IdeChannel;
      if (LastMessaging->SubType == MSG_ATAPI_DP) {
        // On an IDE-mode controller a port is a channel and device pair: channel 1, device 0 on
        // function 2 gives 1, while channel 0, device 0 on function 5 gives 4, shown as SATA6G_5.
        // The 64-bit sum cannot wrap, so the bound check on the table holds for whatever the
        // driver reports.
        const UINT64 Index = (UINT64)IdeChannel + 2 * (UINT64)IdeDevice + (LastPci->Function == 5 ? 4 : 0);
        if (Index < 8) Port = kIdePortTable[Index];
      } else {
        // For other messaging nodes the reported channel is itself the zero-based port, so channel
        // 2 is shown as SATA6G_3.
        Port = (UINT16)IdeChannel;
      }
    }
  }
  if (SocketKind != nullptr) *SocketKind = Kind;
  return Port;
}

// The stored path starts at the partition, so it is first expanded to a full path, then resolved
// to the partition's handle, its whole disk, and finally model and port. The caller owns the
// result, and null means that the option keeps its present name.
CHAR16* BuildPortBootOptionName(const EFI_DEVICE_PATH_PROTOCOL* Path, const CHAR16* Name) {
  if (gBS == nullptr || Path == nullptr || Name == nullptr) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Expanded = ExpandHardDriveDevicePath(Path);
  if (Expanded == nullptr) return nullptr;
  const UINTN NameLength = WideStrLen(Name);
  CHAR16* Result = nullptr;
  if (LocateOnPath(gEfiSimpleFileSystemProtocolGuid, Expanded) == nullptr) {
    // The suffix " (Drive not present)" is 20 characters long, and one more holds the terminator.
    const UINTN Count = NameLength + 20 + 1;
    Result = static_cast<CHAR16*>(PoolAllocZeroed(Count * sizeof(CHAR16)));
    if (Result != nullptr) FormatWideString(Result, Count, u"%s (Drive not present)", Name);
    FreePoolAndClear(&Expanded);
    return Result;
  }
  EFI_HANDLE Partition = LocateOnPath(gEfiBlockIoProtocolGuid, Expanded);
  FreePoolAndClear(&Expanded);
  if (Partition == nullptr) return nullptr;
  EFI_HANDLE Disk = FindWholeDiskHandle(Partition);
  // An unchanged handle means that no whole disk was found above it, or that the file system lies
  // directly on an unpartitioned disk.
  if (Disk == Partition) return nullptr;
  CHAR16 Model[DRIVE_MODEL_CHARS];
  GetDriveModelName(Disk, Model);
  UINT16 Kind = PORT_SOCKET_UNKNOWN;
  const UINT16 Port = GetDrivePortNumber(Disk, &Kind, nullptr);
  return FormatPortBootOptionName(Name, Model, Kind, Port);
}

CHAR16* FormatPortBootOptionName(const CHAR16* Name, const CHAR16* Model, UINT16 SocketKind, UINT16 Port) {
  if (Name == nullptr) return nullptr;
  const CHAR16* ModelText = Model == nullptr ? u"" : Model;
  const UINTN ModelLength = WideStrLen(ModelText);
  // Room for the longest suffix: " (SATA6G_65535: " and ")".
  const UINTN Count = WideStrLen(Name) + ModelLength + 24;
  CHAR16* Result = static_cast<CHAR16*>(PoolAllocZeroed(Count * sizeof(CHAR16)));
  if (Result == nullptr) return nullptr;
  // PORT_NONE fails this test even on a SATA kind, so such a drive shows its model without a port
  // number. Ports count from 0 and labels from 1.
  if (SocketKind == PORT_SOCKET_SATA && Port != PORT_NONE) {
    FormatWideString(Result, Count, u"%s (SATA6G_%u: %s)", Name, (UINT32)Port + 1, ModelText);
  } else if (SocketKind == PORT_SOCKET_M2_1 || SocketKind == PORT_SOCKET_M2_2) {
    const UINT32 Socket = SocketKind == PORT_SOCKET_M2_1 ? 1 : 2;
    if (ModelLength == 0) {
      FormatWideString(Result, Count, u"M.2_%u: %s", Socket, Name);
    } else {
      FormatWideString(Result, Count, u"%s (M.2_%u: %s)", Name, Socket, ModelText);
    }
  } else if (ModelLength == 0) {
    FormatWideString(Result, Count, u"%s", Name);
  } else {
    FormatWideString(Result, Count, u"%s (%s)", Name, ModelText);
  }
  return Result;
}

// Works on the records in memory, replacing descriptions in place. An option whose new name cannot
// be built is skipped and the rest are still handled.
UINTN AddPortNamesToBootOptions() {
  if (gBS == nullptr || gBootOptions == nullptr) return 0;
  for (UINTN i = 0; i < gBootOptionCount; ++i) {
    BOOT_OPTION_RECORD& Option = gBootOptions[i];
    const EFI_DEVICE_PATH_PROTOCOL* Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Option.DevicePath);
    if (Path == nullptr || Option.Description == nullptr) continue;
    // Only short-form paths qualify: a path that starts with a hardware or ACPI node fails here
    // even if a hard-drive node follows later.
    if (Path->Type != MEDIA_DEVICE_PATH || Path->SubType != MEDIA_HARDDRIVE_DP) continue;
    CHAR16* Named = BuildPortBootOptionName(Path, Option.Description);
    if (Named == nullptr) continue;
    // On a second setup entry the name is built from one that already has its port, giving a
    // doubled text. That text is dropped here, so names do not grow with each entry.
    if (AlreadyCarries(Option.Description, Named)) {
      FreePoolAndClear(&Named);
      continue;
    }
    // The record owns its description: the old one is released.
    FreePoolAndClear(&Option.Description);
    Option.Description = Named;
  }
  return 0;
}
