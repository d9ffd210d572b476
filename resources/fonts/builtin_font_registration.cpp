// Registration of the built-in font file with the GUI's file streams.
#include "resources/fonts/builtin_font_registration.h"

#include "gui/runtime/image/file_stream.h"
#include "resources/fonts/builtin_font.h"

EFI_STATUS RegisterBuiltinFont() { return RegisterBuiltinFile(kBuiltinFontName, gBuiltinFontData, gBuiltinFontSize); }
