// Building and reading EDID blocks: see edid.h.
#include "emu/console/edid.h"

#include <algorithm>
#include <cstring>

namespace emu {

namespace {

// A detailed timing with reduced blanking: 160 pixels horizontally, about
// 460 microseconds of lines vertically.
void WriteDetailedTiming(uint8_t* d, uint32_t w, uint32_t h, uint32_t* pixelClock10k) {
  const uint32_t hBlank = 160, hFront = 48, hSync = 32;
  const uint32_t vFront = 3, vSync = 5;
  uint32_t vBlank = std::max<uint32_t>(23, (h + 39) / 40);
  uint64_t total = (uint64_t)(w + hBlank) * (h + vBlank) * 60;
  uint32_t clock = (uint32_t)std::min<uint64_t>((total + 9999) / 10000, 0xFFFF);
  *pixelClock10k = clock;
  d[0] = clock & 0xFF;
  d[1] = clock >> 8;
  d[2] = w & 0xFF;
  d[3] = hBlank & 0xFF;
  d[4] = (uint8_t)(((w >> 8) & 0xF) << 4 | ((hBlank >> 8) & 0xF));
  d[5] = h & 0xFF;
  d[6] = vBlank & 0xFF;
  d[7] = (uint8_t)(((h >> 8) & 0xF) << 4 | ((vBlank >> 8) & 0xF));
  d[8] = hFront & 0xFF;
  d[9] = hSync & 0xFF;
  d[10] = (uint8_t)((vFront & 0xF) << 4 | (vSync & 0xF));
  d[11] = (uint8_t)(((hFront >> 8) & 3) << 6 | ((hSync >> 8) & 3) << 4);
  // Image size for a 96 dpi panel, in millimetres.
  uint32_t wmm = std::min<uint32_t>(w * 254 / 960, 4095), hmm = std::min<uint32_t>(h * 254 / 960, 4095);
  d[12] = wmm & 0xFF;
  d[13] = hmm & 0xFF;
  d[14] = (uint8_t)(((wmm >> 8) & 0xF) << 4 | ((hmm >> 8) & 0xF));
  d[15] = 0;
  d[16] = 0;
  d[17] = 0x1A;  // digital separate sync, horizontal +, vertical -
}

void WriteTextDescriptor(uint8_t* d, uint8_t tag, const char* text) {
  d[3] = tag;
  size_t n = std::min<size_t>(strlen(text), 13);
  memcpy(d + 5, text, n);
  if (n < 13) {
    d[5 + n] = 0x0A;
    for (size_t i = n + 1; i < 13; ++i) d[5 + i] = 0x20;
  }
}

}  // namespace

EdidBlock BuildEdid(uint32_t width, uint32_t height) {
  width = std::clamp<uint32_t>(width, 1, kEdidMaxActive);
  height = std::clamp<uint32_t>(height, 1, kEdidMaxActive);
  EdidBlock e{};
  const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  memcpy(e.data(), header, 8);
  // Manufacturer "VLK": three 5-bit letters, big-endian.
  uint16_t mfg = (uint16_t)((('V' - '@') << 10) | (('L' - '@') << 5) | ('K' - '@'));
  e[8] = mfg >> 8;
  e[9] = mfg & 0xFF;
  e[10] = 0x01;  // product code
  e[11] = 0x00;
  e[12] = 0x01;  // serial number
  e[16] = 1;     // week of manufacture
  e[17] = 34;    // 2024
  e[18] = 1;     // EDID 1.4
  e[19] = 4;
  e[20] = 0xA5;  // digital, 8 bits a colour, DisplayPort
  e[21] = (uint8_t)std::min<uint32_t>(width * 254 / 9600, 255);  // size in cm
  e[22] = (uint8_t)std::min<uint32_t>(height * 254 / 9600, 255);
  e[23] = 120;   // gamma 2.2
  e[24] = 0x06;  // RGB 4:4:4, sRGB default, preferred timing is native
  const uint8_t chroma[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};  // sRGB primaries
  memcpy(&e[25], chroma, 10);
  e[35] = 0x21;  // 640x480@60, 800x600@60
  e[36] = 0x08;  // 1024x768@60
  // Standard timings: 1280x1024@60 (5:4), 1920x1080@60 (16:9), the rest unused.
  const uint8_t std[16] = {0x81, 0x80, 0xD1, 0xC0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  memcpy(&e[38], std, 16);
  uint32_t clock10k = 0;
  WriteDetailedTiming(&e[54], width, height, &clock10k);
  // Range limits: 50-75 Hz, 30-160 kHz, a pixel clock above the preferred one.
  uint8_t* range = &e[72];
  range[3] = 0xFD;
  range[5] = 50;
  range[6] = 75;
  range[7] = 30;
  range[8] = 160;
  range[9] = (uint8_t)std::min<uint32_t>(clock10k / 1000 + 1, 255);
  range[10] = 0x01;  // range limits only
  range[11] = 0x0A;
  for (int i = 12; i < 18; ++i) range[i] = 0x20;
  WriteTextDescriptor(&e[90], 0xFC, "Velk Panel");
  WriteTextDescriptor(&e[108], 0xFF, "VELK0001");
  e[126] = 0;  // no extension blocks
  unsigned sum = 0;
  for (int i = 0; i < 127; ++i) sum += e[i];
  e[127] = (uint8_t)((256 - sum % 256) % 256);
  return e;
}

bool EdidValid(const uint8_t* block) {
  static const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  if (!block || memcmp(block, header, 8) != 0) return false;
  unsigned sum = 0;
  for (int i = 0; i < 128; ++i) sum += block[i];
  return sum % 256 == 0;
}

bool EdidPreferredResolution(const uint8_t* block, uint32_t* width, uint32_t* height) {
  if (!EdidValid(block)) return false;
  const uint8_t* d = block + 54;
  if (d[0] == 0 && d[1] == 0) return false;  // not a timing descriptor
  *width = d[2] | ((d[4] >> 4) << 8);
  *height = d[5] | ((d[7] >> 4) << 8);
  return true;
}

}  // namespace emu
