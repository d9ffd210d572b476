// LZMA section encoding over the LZMA SDK's one-call encoder.
#include "hosttools/fvbuild/lzma_encoder.h"

#include <cstdlib>

#include "LzmaEnc.h"

namespace fvbuild {
namespace {

void* SdkAlloc(void*, size_t size) { return std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }

constexpr size_t kHeaderSize = LZMA_PROPS_SIZE + 8;

}  // namespace

bool EncodeLzmaSectionData(const uint8_t* data, size_t size, std::vector<uint8_t>* out, std::string* error) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 9;
  props.dictSize = 1u << 22;
  props.numThreads = 1;
  props.reduceSize = size < 0xFFFFFFFFu ? (UInt32)size : 0xFFFFFFFFu;  // no bigger dictionary than the input
  // Room for incompressible input: the stream can grow a little past it.
  std::vector<uint8_t> buf(kHeaderSize + size + size / 3 + 256);
  SizeT destLen = buf.size() - kHeaderSize;
  SizeT propsSize = LZMA_PROPS_SIZE;
  ISzAlloc alloc = {SdkAlloc, SdkFree};
  SRes res = LzmaEncode(buf.data() + kHeaderSize, &destLen, size ? data : buf.data(), size, &props, buf.data(),
                        &propsSize, 0, nullptr, &alloc, &alloc);
  if (res != SZ_OK || propsSize != LZMA_PROPS_SIZE) {
    *error = "LZMA encoder failed (code " + std::to_string(res) + ")";
    return false;
  }
  for (int i = 0; i < 8; i++) buf[LZMA_PROPS_SIZE + i] = (uint8_t)((uint64_t)size >> (8 * i));
  buf.resize(kHeaderSize + destLen);
  out->swap(buf);
  return true;
}

}  // namespace fvbuild
