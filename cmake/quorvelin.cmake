# Build helpers shared by every folder of src/.
#
#   qv_library(yamlx DEPS qv_base qv_platform PkgConfig::YAML)
#
# builds the static library qv_yamlx from the folder's *.cpp files (not its
# *_test.cpp files) and, when the folder has tests, the test program
# qv_yamlx_test, registered with CTest. Tests find their fixtures through the
# QV_TESTDATA macro: the folder's testdata/ directory.

set(QV_WARNINGS -Wall -Wextra -Wpedantic -Werror)

function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  if(NOT srcs)
    return()  # a folder whose code has not landed yet
  endif()
  add_library(qv_${name} STATIC ${srcs})
  target_include_directories(qv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(qv_${name} PRIVATE ${QV_WARNINGS})
  target_link_libraries(qv_${name} PUBLIC ${ARG_DEPS})
  if(tests)
    add_executable(qv_${name}_test ${tests})
    target_compile_options(qv_${name}_test PRIVATE ${QV_WARNINGS})
    target_compile_definitions(qv_${name}_test PRIVATE
      QV_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    target_link_libraries(qv_${name}_test PRIVATE qv_${name} ${ARG_TEST_DEPS}
      GTest::gmock GTest::gtest_main)
    gtest_discover_tests(qv_${name}_test DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()
