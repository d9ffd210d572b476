// LZMA section decoding over the LZMA SDK's one-call decoder.
#include "emu/fv/image/lzma_decoder.h"

#include <cstdlib>

#include "LzmaDec.h"
#include "emu/fv/image/byte_order.h"
#include "uefi/pi/firmware_section.h"

namespace emu {
namespace {

// The SDK allocates through the function pointers in ISzAlloc. The unnamed first argument is the
// allocator object, which malloc and free have no use for.
void* SdkAlloc(void*, size_t size) { return std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }

}  // namespace

EFI_STATUS DecodeLzmaSectionData(const uint8_t* data, size_t size, uint64_t maxSize, std::vector<uint8_t>* out,
                                 std::string* error) {
  if (size < LZMA_SECTION_HEADER_SIZE) {
    *error = "LZMA data shorter than its 13-byte header";
    return EFI_VOLUME_CORRUPTED;
  }
  // The size follows the 5 property bytes. Reading its 8 bytes relies on the 13-byte check above.
  uint64_t declared = ReadLe64(data + LZMA_PROPS_SIZE);
  if (declared > maxSize) {
    *error = "LZMA data declares " + std::to_string(declared) + " bytes, above the limit of " +
             std::to_string(maxSize);
    return EFI_OUT_OF_RESOURCES;
  }
  std::vector<uint8_t> decoded((size_t)declared);
  // Both lengths go in as capacities and come back as the bytes written and read, which is why
  // destLen can be compared with declared afterwards.
  SizeT destLen = (SizeT)declared;
  SizeT srcLen = size - LZMA_SECTION_HEADER_SIZE;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  ISzAlloc alloc = {SdkAlloc, SdkFree};
  SRes res = LzmaDecode(decoded.data(), &destLen, data + LZMA_SECTION_HEADER_SIZE, &srcLen, data, LZMA_PROPS_SIZE,
                        LZMA_FINISH_END, &status, &alloc);
  // These two results are picked out before the general check so that they keep their own message,
  // and running out of memory its own status.
  if (res == SZ_ERROR_UNSUPPORTED) {
    *error = "LZMA properties not supported";
    return EFI_VOLUME_CORRUPTED;
  }
  if (res == SZ_ERROR_MEM) {
    *error = "out of memory decoding LZMA data";
    return EFI_OUT_OF_RESOURCES;
  }
  // An end marker is optional in LZMA, so a stream that may have finished without one is accepted
  // too, provided it produced exactly the declared size.
  if (res != SZ_OK || destLen != declared ||
      (status != LZMA_STATUS_FINISHED_WITH_MARK && status != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK)) {
    *error = res == SZ_ERROR_INPUT_EOF || status == LZMA_STATUS_NEEDS_MORE_INPUT ? "LZMA stream truncated"
                                                                                 : "LZMA stream corrupted";
    return EFI_VOLUME_CORRUPTED;
  }
  // Swapping hands the buffer over without a copy. The caller's old contents are freed with the
  // local vector.
  out->swap(decoded);
  return EFI_SUCCESS;
}

}  // namespace emu
