# velk_add_strings(TARGET t OUTPUT_DIR d GUID g SOURCES a.uni ...)
# Compiles UNI sources with velk-unic at build time into
#   d/<t>_strings.hii  a package list (GUID g, one string package per
#                      #langdef, END), ready for an image's ".hii" section
#   d/<t>_strings.h    constexpr EFI_STRING_ID STR_NAME = 0x....; per string
# A custom target <t>_strings builds both. When target t exists, it depends
# on them and gets d as an include directory. <t>_STRINGS_HII and
# <t>_STRINGS_HEADER are set in the caller's scope. Relative sources are
# taken from the calling directory.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/velk.cmake)

function(velk_add_strings)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_DIR;GUID" "SOURCES" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_OUTPUT_DIR OR NOT ARG_GUID OR NOT ARG_SOURCES)
    message(FATAL_ERROR "velk_add_strings needs TARGET, OUTPUT_DIR, GUID and SOURCES")
  endif()
  velk_check_package_guid(velk_add_strings "${ARG_TARGET}" "${ARG_GUID}")
  velk_absolute_paths(_sources ${ARG_SOURCES})
  set(_hii ${ARG_OUTPUT_DIR}/${ARG_TARGET}_strings.hii)
  set(_hdr ${ARG_OUTPUT_DIR}/${ARG_TARGET}_strings.h)
  add_custom_command(OUTPUT ${_hii} ${_hdr}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
                     COMMAND velk-unic --package-list ${_hii} --guid ${ARG_GUID} --header ${_hdr} ${_sources}
                     DEPENDS velk-unic ${_sources}
                     COMMENT "Compiling the strings of ${ARG_TARGET}"
                     VERBATIM)
  add_custom_target(${ARG_TARGET}_strings DEPENDS ${_hii} ${_hdr})
  velk_attach_generated(${ARG_TARGET} ${ARG_TARGET}_strings ${ARG_OUTPUT_DIR})
  set(${ARG_TARGET}_STRINGS_HII ${_hii} PARENT_SCOPE)
  set(${ARG_TARGET}_STRINGS_HEADER ${_hdr} PARENT_SCOPE)
endfunction()
