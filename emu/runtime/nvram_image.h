// The NVRAM image: a firmware volume of the NV data kind holding one
// variable store, as a board's variable flash region is laid out. Parsing
// (authenticated and plain stores, bounded reads) and building.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uefi/pi/variable_store.h"
#include "uefi/uefi_base.h"

namespace emu {

// One live variable of an image.
struct StoredVariable {
  std::u16string Name;  // without the terminating NUL
  EFI_GUID Guid{};
  UINT32 Attributes = 0;
  std::vector<uint8_t> Data;
  // Kept as read so a rewrite does not lose them.
  UINT64 MonotonicCount = 0;
  EFI_TIME TimeStamp{};
  UINT32 PubKeyIndex = 0;
};

struct NvramImage {
  bool Authenticated = true;  // store signature: authenticated or plain records
  UINT64 FvLength = 0;
  UINT32 StoreSize = 0;  // VARIABLE_STORE_HEADER.Size
  std::vector<StoredVariable> Variables;
  size_t SkippedRecords = 0;  // deleted, half-written or superseded records
};

// Layout of the images we build: the volume header with one block-map run.
constexpr size_t kNvramFvHeaderLength = 0x48;
constexpr size_t kNvramBlockSize = 0x1000;
// Offset of the first record in a built image.
constexpr size_t kNvramFirstRecordOffset = kNvramFvHeaderLength + sizeof(VARIABLE_STORE_HEADER);

// Space one variable takes in an authenticated store, alignment included.
size_t AuthenticatedRecordSize(size_t nameBytes, size_t dataBytes);

// Parses an image. Every offset and size is checked against the bytes.
// @retval EFI_SUCCESS            *out holds the live variables.
// @retval EFI_VOLUME_CORRUPTED   Not a healthy store; *error says why.
EFI_STATUS ParseNvramImage(const uint8_t* bytes, size_t size, NvramImage* out, std::string* error);

// The volume length that holds a store of storeSize bytes.
size_t NvramImageLength(UINT32 storeSize);

// Builds an image with an authenticated store of storeSize bytes holding
// variables, in order; free space is 0xFF.
// @retval EFI_SUCCESS            *out holds NvramImageLength(storeSize) bytes.
// @retval EFI_OUT_OF_RESOURCES   The variables do not fit.
// @retval EFI_INVALID_PARAMETER  storeSize too small for the store header.
EFI_STATUS BuildNvramImage(const std::vector<StoredVariable>& variables, UINT32 storeSize,
                           std::vector<uint8_t>* out);

}  // namespace emu
