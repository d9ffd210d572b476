# Helpers shared by the CMake files of the tree.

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
