# Writes a C++ source holding a font file as the byte array of the built-in
# font (builtin_font.h). Run as: cmake -DINPUT=<font> -DOUTPUT=<cpp> -P embed_font.cmake
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "embed_font.cmake: INPUT and OUTPUT are required")
endif()
file(SIZE ${INPUT} _size)
if(_size EQUAL 0)
  message(FATAL_ERROR "embed_font.cmake: ${INPUT} is empty")
endif()
file(READ ${INPUT} _hex HEX)
# 32 bytes a line, each as 0xNN.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" _hex "${_hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
get_filename_component(_name ${INPUT} NAME)
file(WRITE ${OUTPUT}.tmp
"// Generated at build time from ${_name}: the built-in font file.\n"
"#include \"resources/fonts/builtin_font.h\"\n\n"
"alignas(16) const UINT8 gBuiltinFontData[] = {\n${_bytes}\n};\n"
"const UINT32 gBuiltinFontSize = ${_size};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
