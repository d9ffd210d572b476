// The engine's language list built from the platform's languages: one entry
// per code of "PlatformLangCodes" (a run of separators counting once), else
// the single code of "PlatformLang", else "en-US".
#pragma once

#include "engine/core/engine_language_list.h"

inline constexpr CHAR16 kPlatformLangCodesVariableName[] = u"PlatformLangCodes";

// Replaces EngineLanguageList with the platform's languages. Each entry
// gets its ASCII and UTF-16 code, the display name (string 1 of the engine's
// package in that language) and that name's id in every language of the
// list. A code list that is longer than the variable, or a language whose
// entry cannot be allocated, is cut there; the list keeps what was built.
VOID LoadPlatformLanguages();

// Releases EngineLanguageList and what its entries own.
VOID FreePlatformLanguages();
