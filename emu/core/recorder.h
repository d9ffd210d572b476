// The record of what happened: one JSON object per line for every
// observable platform event (`velk-emu --record FILE`). Tests assert on it;
// anyone debugging a boot reads it. Also kept in memory for in-process tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "uefi/uefi_base.h"

namespace emu {

// One field of an event; values are strings, numbers or booleans.
class RecordField {
 public:
  RecordField(const char* key, const std::string& s) : Key(key), Json(Quote(s)) {}
  RecordField(const char* key, const char* s) : Key(key), Json(Quote(s ? s : "")) {}
  RecordField(const char* key, uint64_t v) : Key(key), Json(std::to_string(v)) {}
  RecordField(const char* key, int64_t v) : Key(key), Json(std::to_string(v)) {}
  RecordField(const char* key, int v) : Key(key), Json(std::to_string(v)) {}
  RecordField(const char* key, unsigned v) : Key(key), Json(std::to_string(v)) {}
  RecordField(const char* key, bool v) : Key(key), Json(v ? "true" : "false") {}
  // A value that is already JSON (an array or object).
  static RecordField Raw(const char* key, std::string json) {
    RecordField f(key, 0);
    f.Json = std::move(json);
    return f;
  }
  static std::string Quote(const std::string& s);

  std::string Key;
  std::string Json;
};

class Recorder {
 public:
  Recorder() = default;
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Appends to FILE (created when missing); false when it cannot be opened.
  bool Open(const std::string& path);
  // Records one event: {"event":type, "t_ms":..., "boot":n, fields...}.
  void Event(const char* type, std::initializer_list<RecordField> fields);
  void SetTimeSource(uint64_t (*nowNs)(void*), void* ctx) {
    NowNs_ = nowNs;
    NowCtx_ = ctx;
  }
  void SetBoot(unsigned boot) { Boot_ = boot; }
  // Every line recorded so far, in order (in-process tests read these).
  const std::vector<std::string>& Lines() const { return Lines_; }
  // Forgets the lines kept so far (a long in-process run that reads none).
  void ClearLines() { Lines_.clear(); }
  // Lines whose event is `type`.
  std::vector<std::string> LinesOf(const char* type) const;

 private:
  FILE* File_ = nullptr;
  std::vector<std::string> Lines_;
  uint64_t (*NowNs_)(void*) = nullptr;
  void* NowCtx_ = nullptr;
  unsigned Boot_ = 0;
};

// Text forms used in records.
std::string GuidToString(const EFI_GUID& g);
std::string Utf16ToUtf8(const char16_t* s, size_t maxChars = (size_t)-1);
std::u16string Utf8ToUtf16(const std::string& s);

}  // namespace emu
