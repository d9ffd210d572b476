# The built-in font of the driver, embedded at build time: the font file the
# text engine opens as "DroidSans.ttf". Droid Sans itself is not packaged by
# Debian; its successor design Open Sans Regular (fonts-open-sans) stands in
# for it under the same name. Included by driver/CMakeLists.txt once the
# driver's object library exists; the generated source goes into it.
set(VELK_BUILTIN_FONT /usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf
    CACHE FILEPATH "TrueType font embedded as the driver's built-in font")
if(NOT EXISTS ${VELK_BUILTIN_FONT})
  message(FATAL_ERROR "The built-in font ${VELK_BUILTIN_FONT} is missing: run scripts/install-deps "
                      "(Debian package fonts-open-sans) or set VELK_BUILTIN_FONT")
endif()
set(_font_cpp ${CMAKE_BINARY_DIR}/resources/fonts/builtin_font_data.cpp)
add_custom_command(OUTPUT ${_font_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources/fonts
  COMMAND ${CMAKE_COMMAND} -DINPUT=${VELK_BUILTIN_FONT} -DOUTPUT=${_font_cpp}
          -P ${CMAKE_SOURCE_DIR}/resources/fonts/embed_font.cmake
  DEPENDS ${VELK_BUILTIN_FONT} ${CMAKE_SOURCE_DIR}/resources/fonts/embed_font.cmake
  COMMENT "Embedding the built-in font"
  VERBATIM)
target_sources(velk_driver_code PRIVATE ${_font_cpp})
