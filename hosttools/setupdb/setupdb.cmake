# velk_add_setup_database(TARGET t DESCRIPTION file OUTPUT out.bin [WITHOUT_SUBTYPE_GUID]
#                         [FORMS list.hii... [FORMS_TARGETS target...]])
# Builds a setup database with velk-setupdb at build time. DESCRIPTION is
# taken from the calling folder, OUTPUT from its build folder. The output is
# the body of a freeform subtype-GUID section (type 0x18): the subtype GUID
# FE612B72-203C-47B1-8560-A66D946EB371, then the database; with
# WITHOUT_SUBTYPE_GUID the GUID is left out (for a manifest FREEFORM
# statement, which writes it). With FORMS the engine's parser runs over
# those package-list files (made by FORMS_TARGETS) and their formsets'
# pages go into the database pre-parsed. Target t (built by default) makes the file;
# <t>_FILE is set in the caller's scope.
include_guard(GLOBAL)

function(velk_add_setup_database)
  cmake_parse_arguments(ARG "WITHOUT_SUBTYPE_GUID" "TARGET;DESCRIPTION;OUTPUT" "FORMS;FORMS_TARGETS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_DESCRIPTION OR NOT ARG_OUTPUT)
    message(FATAL_ERROR "velk_add_setup_database needs TARGET, DESCRIPTION and OUTPUT")
  endif()
  get_filename_component(_desc ${ARG_DESCRIPTION} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(_out ${ARG_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(_dir ${_out} DIRECTORY)
  set(_opts)
  if(ARG_WITHOUT_SUBTYPE_GUID)
    list(APPEND _opts --without-subtype-guid)
  endif()
  set(_forms)
  foreach(_f ${ARG_FORMS})
    get_filename_component(_f ${_f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND _opts --forms ${_f})
    list(APPEND _forms ${_f})
  endforeach()
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND velk-setupdb ${_opts} -o ${_out} ${_desc}
    DEPENDS velk-setupdb ${_desc} ${_forms} ${ARG_FORMS_TARGETS}
    COMMENT "Building setup database ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${_out})
  set(${ARG_TARGET}_FILE ${_out} PARENT_SCOPE)
endfunction()
