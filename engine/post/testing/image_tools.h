// Host helpers of the decoder tests and the decoder benchmark: a temporary
// folder, the real ImageMagick and libjpeg-turbo command-line tools, a
// deterministic source picture, PNM reading and the comparison of pixels.
// Header only: every .cpp under engine/ is driver code.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace decoder_testdata {

// A folder under TMPDIR (or /tmp), removed with its files on destruction.
class TempDir {
 public:
  TempDir() {
    const char* Base = getenv("TMPDIR");
    std::string Pattern = std::string(Base != nullptr ? Base : "/tmp") + "/velk-decoders-XXXXXX";
    std::vector<char> Name(Pattern.begin(), Pattern.end());
    Name.push_back('\0');
    if (mkdtemp(Name.data()) != nullptr) {
      Path_ = Name.data();
    }
  }
  ~TempDir() {
    if (!Path_.empty()) {
      std::string Command = "rm -rf '" + Path_ + "'";
      (void)std::system(Command.c_str());
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  bool Ok() const { return !Path_.empty(); }
  std::string File(const std::string& Name) const { return Path_ + "/" + Name; }

 private:
  std::string Path_;
};

inline bool IsExecutable(const std::string& Path) { return access(Path.c_str(), X_OK) == 0; }

// Runs a shell command with its output discarded; true on exit status 0.
inline bool Run(const std::string& Command) {
  std::string Quiet = Command + " >/dev/null 2>&1";
  return std::system(Quiet.c_str()) == 0;
}

// The first line a command prints, or "".
inline std::string FirstLine(const std::string& Command) {
  std::string Out;
  FILE* Pipe = popen((Command + " 2>&1").c_str(), "r");
  if (Pipe == nullptr) {
    return Out;
  }
  char Line[512];
  if (fgets(Line, sizeof(Line), Pipe) != nullptr) {
    Out = Line;
  }
  pclose(Pipe);
  return Out;
}

// The real ImageMagick convert (not a stand-in elsewhere on PATH), or "".
inline std::string FindImageMagick() {
  for (const char* Candidate : {"/usr/bin/convert-im6.q16", "/usr/bin/convert", "/usr/bin/convert-im6"}) {
    if (IsExecutable(Candidate) &&
        FirstLine(std::string(Candidate) + " -version").find("ImageMagick") != std::string::npos) {
      return Candidate;
    }
  }
  return "";
}

// cjpeg or djpeg of libjpeg-turbo, or "".
inline std::string FindJpegTool(const std::string& Name) {
  std::string Path = "/usr/bin/" + Name;
  return IsExecutable(Path) ? Path : "";
}

inline std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& Path, const std::vector<uint8_t>& Data) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Data.data()), (std::streamsize)Data.size());
  return Out.good();
}

// An RGB picture, 3 bytes per pixel, rows top first.
struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

// A deterministic picture with smooth gradients, hard edges and some noise,
// so that both flat areas and ringing edges are exercised.
inline RgbImage MakePicture(int Width, int Height, uint32_t Seed) {
  RgbImage Image{Width, Height, std::vector<uint8_t>((size_t)Width * Height * 3)};
  uint32_t Noise = Seed * 2654435761U + 1;
  for (int Y = 0; Y < Height; Y++) {
    for (int X = 0; X < Width; X++) {
      Noise = Noise * 1664525U + 1013904223U;
      int Jitter = (int)((Noise >> 24) & 15) - 8;
      bool Box = (X / 13 + Y / 11) % 3 == 0;
      int R = X * 255 / (Width > 1 ? Width - 1 : 1);
      int G = Y * 255 / (Height > 1 ? Height - 1 : 1);
      int B = Box ? 230 : 40 + ((X + Y) * 3) % 120;
      uint8_t* P = &Image.Pixels[((size_t)Y * Width + X) * 3];
      P[0] = (uint8_t)std::min(255, std::max(0, R + Jitter));
      P[1] = (uint8_t)std::min(255, std::max(0, G - Jitter));
      P[2] = (uint8_t)B;
    }
  }
  return Image;
}

inline bool WritePpm(const std::string& Path, const RgbImage& Image) {
  std::string Header = "P6\n" + std::to_string(Image.Width) + " " + std::to_string(Image.Height) + "\n255\n";
  std::vector<uint8_t> Data(Header.begin(), Header.end());
  Data.insert(Data.end(), Image.Pixels.begin(), Image.Pixels.end());
  return WriteFile(Path, Data);
}

// Reads a binary PGM (P5, expanded to RGB) or PPM (P6) of maxval 255.
inline bool ReadPnm(const std::string& Path, RgbImage* Image) {
  std::vector<uint8_t> Data = ReadFile(Path);
  std::string Text(Data.begin(), Data.end());
  std::istringstream In(Text);
  std::string Magic;
  int Max = 0;
  In >> Magic >> Image->Width >> Image->Height >> Max;
  if ((Magic != "P5" && Magic != "P6") || Max != 255 || Image->Width <= 0 || Image->Height <= 0) {
    return false;
  }
  size_t Offset = (size_t)In.tellg() + 1;
  size_t Channels = Magic == "P6" ? 3 : 1;
  size_t Count = (size_t)Image->Width * Image->Height;
  if (Data.size() < Offset + Count * Channels) {
    return false;
  }
  Image->Pixels.resize(Count * 3);
  for (size_t Index = 0; Index < Count; Index++) {
    for (size_t C = 0; C < 3; C++) {
      Image->Pixels[Index * 3 + C] = Data[Offset + Index * Channels + (Channels == 3 ? C : 0)];
    }
  }
  return true;
}

// Differences between a 4-byte BGRx buffer (rows of Stride pixels) and an
// RGB image, over every channel of every pixel.
struct PixelDifference {
  int Max = 0;
  double Mean = 0;
  size_t Count = 0;
  size_t Over = 0;  // channel values more than OverLimit apart
};

inline PixelDifference CompareBgrx(const uint8_t* Bgrx, size_t Stride, const RgbImage& Reference,
                                   int OverLimit = 0) {
  PixelDifference Result;
  uint64_t Sum = 0;
  for (int Y = 0; Y < Reference.Height; Y++) {
    for (int X = 0; X < Reference.Width; X++) {
      const uint8_t* Ours = Bgrx + ((size_t)Y * Stride + X) * 4;
      const uint8_t* Ref = &Reference.Pixels[((size_t)Y * Reference.Width + X) * 3];
      int Diffs[3] = {std::abs(Ours[2] - Ref[0]), std::abs(Ours[1] - Ref[1]), std::abs(Ours[0] - Ref[2])};
      for (int D : Diffs) {
        Result.Max = std::max(Result.Max, D);
        Sum += (uint64_t)D;
        Result.Count++;
        Result.Over += D > OverLimit ? 1 : 0;
      }
    }
  }
  Result.Mean = Result.Count == 0 ? 0 : (double)Sum / (double)Result.Count;
  return Result;
}

}  // namespace decoder_testdata
