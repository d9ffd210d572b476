# velk_add_forms(TARGET t OUTPUT_DIR d GUID g VFR a.vfr ... [UNI s.uni ...]
#                [INCLUDE_DIRS dir ...])
# Compiles VFR forms sources with velk-vfrc at build time into
#   d/<t>_forms.hii          a package list (GUID g): one forms package per
#                            formset, the string packages of the UNI sources
#                            (one per #langdef), END
#   d/<t>_forms.h            constexpr question, varstore and default store ids
#   d/<t>_forms_strings.h    constexpr EFI_STRING_ID STR_NAME = 0x....; per string
# A custom target <t>_forms builds them. When target t exists, it depends on
# them and gets d as an include directory. <t>_FORMS_HII, <t>_FORMS_HEADER and
# <t>_FORMS_STRINGS_HEADER are set in the caller's scope. Relative paths are
# taken from the calling directory.
include_guard(GLOBAL)

function(velk_add_forms)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_DIR;GUID" "VFR;UNI;INCLUDE_DIRS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_OUTPUT_DIR OR NOT ARG_GUID OR NOT ARG_VFR)
    message(FATAL_ERROR "velk_add_forms needs TARGET, OUTPUT_DIR, GUID and VFR")
  endif()
  string(REPEAT "[0-9A-Fa-f]" 4 _h4)
  if(NOT ARG_GUID MATCHES "^${_h4}${_h4}-${_h4}-${_h4}-${_h4}-${_h4}${_h4}${_h4}$")
    message(FATAL_ERROR "velk_add_forms(${ARG_TARGET}): GUID ${ARG_GUID} is not XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX")
  endif()
  set(_inputs)
  set(_args)
  foreach(_s ${ARG_VFR})
    get_filename_component(_abs ${_s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _inputs ${_abs})
    list(APPEND _args ${_abs})
  endforeach()
  foreach(_s ${ARG_UNI})
    get_filename_component(_abs ${_s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _inputs ${_abs})
    list(APPEND _args --uni ${_abs})
  endforeach()
  foreach(_d ${ARG_INCLUDE_DIRS})
    get_filename_component(_abs ${_d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _args -I ${_abs})
  endforeach()
  set(_hii ${ARG_OUTPUT_DIR}/${ARG_TARGET}_forms.hii)
  set(_hdr ${ARG_OUTPUT_DIR}/${ARG_TARGET}_forms.h)
  set(_str ${ARG_OUTPUT_DIR}/${ARG_TARGET}_forms_strings.h)
  add_custom_command(OUTPUT ${_hii} ${_hdr} ${_str}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
                     COMMAND velk-vfrc --package-list ${_hii} --guid ${ARG_GUID} --header ${_hdr}
                             --strings-header ${_str} ${_args}
                     DEPENDS velk-vfrc ${_inputs}
                     COMMENT "Compiling the forms of ${ARG_TARGET}"
                     VERBATIM)
  add_custom_target(${ARG_TARGET}_forms DEPENDS ${_hii} ${_hdr} ${_str})
  if(TARGET ${ARG_TARGET})
    add_dependencies(${ARG_TARGET} ${ARG_TARGET}_forms)
    get_target_property(_type ${ARG_TARGET} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${ARG_TARGET} INTERFACE ${ARG_OUTPUT_DIR})
    else()
      target_include_directories(${ARG_TARGET} PRIVATE ${ARG_OUTPUT_DIR})
    endif()
  endif()
  set(${ARG_TARGET}_FORMS_HII ${_hii} PARENT_SCOPE)
  set(${ARG_TARGET}_FORMS_HEADER ${_hdr} PARENT_SCOPE)
  set(${ARG_TARGET}_FORMS_STRINGS_HEADER ${_str} PARENT_SCOPE)
endfunction()
