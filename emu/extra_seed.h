// Extra NVRAM seeds (`velk-emu --seed FILE`): a seed file in the format of
// emu/runtime/variable_seed.h applied after the board's seed when the NVRAM
// is created, which may also hold lines
//
//   NAME GUID delete
//
// that remove a variable the board's seed set. All or nothing: a bad line,
// or a change the store refuses, applies none of the file.
#pragma once

#include <string>
#include <vector>

#include "emu/runtime/variable_seed.h"

namespace emu {

class Runtime;

struct ExtraSeed {
  std::vector<SeedVariable> Sets;
  std::vector<SeedVariable> Deletes;  // Name and Guid only
};

// Parses the text; each bad line adds "line N: ..." to *errors. True when
// no line was bad.
bool ParseExtraSeed(const std::string& text, ExtraSeed* out, std::vector<std::string>* errors);

// Applies the file on the first power-on (later power-ons leave the NVRAM
// alone and return true). Records "nvram_seed" {path, applied, variables,
// deleted} and an "nvram_seed_error" {path, error} per problem.
bool ApplyExtraSeedFile(const std::string& path, Runtime& runtime, std::vector<std::string>* errors);

}  // namespace emu
