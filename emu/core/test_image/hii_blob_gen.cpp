// Writes the ".hii" section of the core's ELF test image: a package list
// header (GUID and length) followed by the end package.
#include <cstdio>
#include <cstring>

#include "emu/core/test_image/test_image_protocol.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  unsigned char blob[24];
  memcpy(blob, &gVelkTestImagePackageListGuid, 16);
  const unsigned length = sizeof blob;
  for (int i = 0; i < 4; ++i) blob[16 + i] = (unsigned char)(length >> (8 * i));
  const unsigned char endPackage[4] = {4, 0, 0, 0xDF};  // 24-bit length 4, type END
  memcpy(blob + 20, endPackage, 4);
  FILE* f = fopen(argv[1], "wb");
  if (!f || fwrite(blob, 1, sizeof blob, f) != sizeof blob || fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
