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
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/velk.cmake)

function(velk_add_forms)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_DIR;GUID" "VFR;UNI;INCLUDE_DIRS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_OUTPUT_DIR OR NOT ARG_GUID OR NOT ARG_VFR)
    message(FATAL_ERROR "velk_add_forms needs TARGET, OUTPUT_DIR, GUID and VFR")
  endif()
  velk_check_package_guid(velk_add_forms "${ARG_TARGET}" "${ARG_GUID}")
  velk_absolute_paths(_vfr ${ARG_VFR})
  velk_absolute_paths(_uni ${ARG_UNI})
  velk_absolute_paths(_dirs ${ARG_INCLUDE_DIRS})
  set(_inputs ${_vfr} ${_uni})
  set(_args ${_vfr})
  foreach(_u ${_uni})
    list(APPEND _args --uni ${_u})
  endforeach()
  foreach(_d ${_dirs})
    list(APPEND _args -I ${_d})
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
  velk_attach_generated(${ARG_TARGET} ${ARG_TARGET}_forms ${ARG_OUTPUT_DIR})
  set(${ARG_TARGET}_FORMS_HII ${_hii} PARENT_SCOPE)
  set(${ARG_TARGET}_FORMS_HEADER ${_hdr} PARENT_SCOPE)
  set(${ARG_TARGET}_FORMS_STRINGS_HEADER ${_str} PARENT_SCOPE)
endfunction()
