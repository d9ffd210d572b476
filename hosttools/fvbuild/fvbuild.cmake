# velk_add_fd(TARGET name MANIFEST file OUTPUT out.fd [DEPENDS ...] [DEFINES VAR=value ...])
# Builds a firmware image with velk-fvbuild at build time. MANIFEST is taken
# from the calling folder, OUTPUT from its build folder; DEFINES become
# -D VAR=value for ${VAR} in the manifests; DEPENDS lists targets or files the
# image needs (the build outputs the manifests name). Files the manifests read
# are tracked through a depfile, so editing one rebuilds the image.
# Functions are global in CMake: once this file is included (from
# hosttools/fvbuild), any later folder can call velk_add_fd.
function(velk_add_fd)
  cmake_parse_arguments(ARG "" "TARGET;MANIFEST;OUTPUT" "DEPENDS;DEFINES" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_MANIFEST OR NOT ARG_OUTPUT)
    message(FATAL_ERROR "velk_add_fd needs TARGET, MANIFEST and OUTPUT")
  endif()
  get_filename_component(_manifest ${ARG_MANIFEST} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(_out ${ARG_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  set(_defs)
  foreach(_d ${ARG_DEFINES})
    list(APPEND _defs -D ${_d})
  endforeach()
  add_custom_command(
    OUTPUT ${_out}
    COMMAND velk-fvbuild ${_defs} --depfile ${_out}.d -o ${_out} ${_manifest}
    DEPENDS velk-fvbuild ${_manifest} ${ARG_DEPENDS}
    DEPFILE ${_out}.d
    COMMENT "Building firmware image ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${_out})
endfunction()
