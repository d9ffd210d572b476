// Device-path length, copy and append, and file-path nodes.
#include "engine/core/device_path_util.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"

namespace {

// Four bytes: type, subtype and a two-byte length. It is both the smallest length a node can have
// and the size of an end node.
constexpr UINTN kNodeHeader = sizeof(EFI_DEVICE_PATH_PROTOCOL);

VOID WriteEndNode(VOID* Where) {
  auto* End = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(Where);
  End->Type = END_DEVICE_PATH_TYPE;
  End->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  SetDevicePathNodeLength(End, kNodeHeader);
}

// Bytes before the end node (or before the node that stopped the walk).
UINTN DevPathBodyLength(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  UINTN Length = 0;
  if (Path == nullptr) {
    return 0;
  }
  const UINT8* Node = reinterpret_cast<const UINT8*>(Path);
  // No buffer size is passed in, so the path must be readable up to an end node or another node
  // that stops the walk.
  for (;;) {
    auto* Header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node + Length);
    UINTN NodeLength = DevicePathNodeLength(Header);
    // The length test also guarantees progress: a node of length 0 would otherwise be read again
    // forever. Nodes of 6 and 10 bytes followed by an end node give 16.
    if (Header->Type == 0 || NodeLength < kNodeHeader || IsDevicePathEnd(Header)) {
      return Length;
    }
    Length += NodeLength;
  }
}

EFI_DEVICE_PATH_PROTOCOL* LoneEndNode() {
  VOID* Path = PoolAlloc(kNodeHeader);
  if (Path != nullptr) {
    WriteEndNode(Path);
  }
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path);
}

// Body bytes of First, then Tail bytes, then an end node.
EFI_DEVICE_PATH_PROTOCOL* Join(const EFI_DEVICE_PATH_PROTOCOL* First, const VOID* Tail, UINTN TailLength) {
  // A null First has a body of 0 bytes, so the result then starts with Tail. A 6-byte body and a
  // 10-byte tail need 6 + 10 + 4 = 20 bytes.
  UINTN Body = DevPathBodyLength(First);
  UINT8* Path = static_cast<UINT8*>(PoolAlloc(Body + TailLength + kNodeHeader));
  if (Path == nullptr) {
    return nullptr;
  }
  MemCopy(Path, First, Body);
  MemCopy(Path + Body, Tail, TailLength);
  // The end node is written afresh, so Tail must come without one, and the result is terminated
  // even if a broken node cut First short.
  WriteEndNode(Path + Body + TailLength);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path);
}

}  // namespace

UINTN DevPathLength(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  if (Path == nullptr) {
    return 0;
  }
  UINTN Body = DevPathBodyLength(Path);
  auto* Last = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(Path) + Body);
  // The walk does not tell why it stopped, so the node there is looked at again. A real end node
  // is added with its own length (6 + 4 = 10); a broken node adds nothing, leaving 6.
  if (IsDevicePathEnd(Last) && DevicePathNodeLength(Last) >= kNodeHeader) {
    return Body + DevicePathNodeLength(Last);
  }
  return Body;
}

EFI_DEVICE_PATH_PROTOCOL* DevPathCopy(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  UINTN Length = DevPathLength(Path);
  // Zero means a null path or one whose very first node is broken.
  if (Length == 0) {
    return nullptr;
  }
  VOID* Copy = PoolAlloc(Length);
  if (Copy != nullptr) {
    MemCopy(Copy, Path, Length);
  }
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(Copy);
}

EFI_DEVICE_PATH_PROTOCOL* DevPathAppendNode(const EFI_DEVICE_PATH_PROTOCOL* Path,
                                            const EFI_DEVICE_PATH_PROTOCOL* Node) {
  if (Node == nullptr) {
    return Path == nullptr ? LoneEndNode() : Join(Path, nullptr, 0);
  }
  // Only Node's own length is used, so it needs no end node behind it.
  UINTN NodeLength = DevicePathNodeLength(Node);
  if (NodeLength < kNodeHeader) {
    return nullptr;
  }
  return Join(Path, Node, NodeLength);
}

EFI_DEVICE_PATH_PROTOCOL* AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL* First,
                                           const EFI_DEVICE_PATH_PROTOCOL* Second) {
  if (First == nullptr && Second == nullptr) {
    return LoneEndNode();
  }
  if (Second == nullptr) {
    return Join(First, nullptr, 0);
  }
  // Only Second's body is handed over because Join supplies the end node; passing the full length
  // would leave two.
  return Join(First, Second, DevPathBodyLength(Second));
}

EFI_DEVICE_PATH_PROTOCOL* FileDevicePath(EFI_HANDLE Handle, const CHAR16* FileName) {
  if (FileName == nullptr) {
    return nullptr;
  }
  UINTN NameSize = WideStrSize(FileName);
  // A node's length field has 16 bits. A name of 40000 characters needs 4 + 2 * 40001 = 80006
  // bytes and is refused before anything is allocated.
  if (kNodeHeader + NameSize > 0xFFFF) {
    return nullptr;
  }
  UINTN NodeLength = kNodeHeader + NameSize;
  // Room for the end node makes this buffer a complete path, fit to be returned as it is or
  // appended to a prefix.
  UINT8* Node = static_cast<UINT8*>(PoolAlloc(NodeLength + kNodeHeader));
  if (Node == nullptr) {
    return nullptr;
  }
  auto* Header = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Node);
  Header->Type = MEDIA_DEVICE_PATH;
  Header->SubType = MEDIA_FILEPATH_DP;
  SetDevicePathNodeLength(Header, NodeLength);
  MemCopy(Node + kNodeHeader, FileName, NameSize);
  WriteEndNode(Node + NodeLength);
  if (Handle == nullptr || gBS == nullptr) {
    return Header;
  }
  EFI_DEVICE_PATH_PROTOCOL* Prefix = nullptr;
  // A handle without a device path is no error: with a null prefix the append below yields just
  // the file path.
  if (EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiDevicePathProtocolGuid), (VOID**)&Prefix))) {
    Prefix = nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* Full = AppendDevicePath(Prefix, Header);
  // The append made its own copy, so the temporary node is released whether or not Full is null.
  PoolFree(Node);
  return Full;
}
