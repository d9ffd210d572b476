# Helpers shared by the CMake files of the tree.
include_guard(GLOBAL)

# velk_host_library(NAME DIR [DEPS ...]): a static library of the host side
# from every .cpp/.c of DIR except the *_test.cpp files, and a test program
# NAME_tests from those test files when there are any.
function(velk_host_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  file(GLOB _tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(_tests)
    list(REMOVE_ITEM _src ${_tests})
  endif()
  if(_src)
    add_library(${name} STATIC ${_src})
    target_link_libraries(${name} PUBLIC uefi ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE uefi ${ARG_DEPS})
  endif()
  if(_tests)
    add_executable(${name}_tests ${_tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE VELK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                    VELK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# velk_check_package_guid(CALLER TARGET GUID): stops the configure unless
# GUID is written XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX (hex digits).
function(velk_check_package_guid caller target guid)
  string(REPEAT "[0-9A-Fa-f]" 4 _h4)
  if(NOT guid MATCHES "^${_h4}${_h4}-${_h4}-${_h4}-${_h4}-${_h4}${_h4}${_h4}$")
    message(FATAL_ERROR "${caller}(${target}): GUID ${guid} is not XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX")
  endif()
endfunction()

# velk_absolute_paths(OUT PATH ...): the paths in OUT, relative ones taken
# from the calling directory.
function(velk_absolute_paths out)
  set(_paths)
  foreach(_p ${ARGN})
    get_filename_component(_abs ${_p} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _paths ${_abs})
  endforeach()
  set(${out} ${_paths} PARENT_SCOPE)
endfunction()

# velk_attach_generated(TARGET STEP DIR): when TARGET exists, it depends on
# the custom target STEP and gets DIR (where STEP writes) as an include
# directory.
function(velk_attach_generated target step dir)
  if(NOT TARGET ${target})
    return()
  endif()
  add_dependencies(${target} ${step})
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${dir})
  else()
    target_include_directories(${target} PRIVATE ${dir})
  endif()
endfunction()
