# Build helpers shared by every folder of src/.
#
#   qv_library(yamlx DEPS qv_base qv_platform PRIVATE PkgConfig::YAML)
#
# builds the static library qv_yamlx from the folder's *.cpp files (not its
# *_test.cpp files) and those of its SUBDIRS when given, linked to DEPS
# publicly (libraries its headers use) and
# to PRIVATE ones only for itself (a third-party library none of its headers
# includes stays out of its users' compile lines), and, when the folder has tests, the test program
# qv_yamlx_test, registered with CTest as one test. Tests find their fixtures through the
# QV_TESTDATA macro: the folder's testdata/ directory, relative to the folder
# CTest runs the program in (its source folder), so that no absolute path of
# the checkout reaches the compile line and ccache hits across checkouts.

# Warnings fail the sanitized build that CI runs, not a user's optimised
# build: another compiler's new warning must not stop scripts/run.
set(QV_WARNINGS -Wall -Wextra -Wpedantic $<$<CONFIG:Check>:-Werror>)
# Unity builds: the files of a target are compiled in batches, so the standard
# and test-framework headers are parsed, and the templates the files share
# are instantiated and compiled, once a batch rather than once a file. The
# sanitized build compiles without optimisation (the check preset's -O0:
# code generation at -O1 cost as much again as everything else), and then
# the batch size barely changes the cost of compiling a target (one batch of
# the 55 assumption files cost 134 CPU-seconds against 139 for three), so a
# batch holds a whole folder's library or tests: a target that fits one
# batch needs no separate check for name clashes (below), which cost about
# a tenth of the build. The largest batch takes about 1.7 GB of memory to
# compile. Editing one file recompiles its batch; a developer who wants the
# shortest edit loop configures -DQV_UNITY_BATCH=4 (or -DQV_UNITY=OFF).
# Helpers in anonymous namespaces must have names unique within their
# folder; the build of a one-batch target, or the one-batch check of a
# larger one, enforces it.
option(QV_UNITY "Compile each library in batches of files" ON)
set(QV_UNITY_BATCH 64 CACHE STRING "Files per unity batch")
function(qv_unity target)
  if(QV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH})
    qv_one_batch_check(${target})
  endif()
endfunction()

# qv_one_batch_check(<target>)
#
# A clash between two files of a folder shows only when they share a batch,
# which may be long after the second file was written. So a target compiled
# in several batches is also checked as ONE batch, by the compiler's front
# end only (-fsyntax-only: no code, no sanitizers), as part of every build:
# the clash fails the build at once. A target that fits in one batch needs no
# check: its build is the check.
function(qv_one_batch_check target)
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  list(LENGTH srcs n)
  if(n LESS_EQUAL QV_UNITY_BATCH)
    return()
  endif()
  qv_syntax_check(${target} ${target} "Checking ${target} as one batch for name clashes" "")
endfunction()

# qv_syntax_check(<target> <name> <comment> <extra flags>)
#
# Compiles every source of <target> as one translation unit by the compiler's
# front end only (-fsyntax-only), as part of every build, with the target's
# include folders and definitions: a stamp named <name> records a pass.
function(qv_syntax_check target name comment extra)
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/qv_one_batch")
  set(tu "${dir}/${name}.cxx")
  set(stamp "${dir}/${name}.stamp")
  set(text "// Generated: every source of ${target} in one batch, checked by the front end.\n")
  foreach(src IN LISTS srcs)
    get_filename_component(src "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    string(APPEND text "#include \"${src}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT "${tu}" CONTENT "${text}" @ONLY)
  set(incs "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(defs "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++${CMAKE_CXX_STANDARD} ${flags} ${extra}
            "$<$<BOOL:${incs}>:-I$<JOIN:${incs},;-I>>" "$<$<BOOL:${defs}>:-D$<JOIN:${defs},;-D>>"
            -fsyntax-only -MD -MT "${stamp}" -MF "${stamp}.d" "${tu}"
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS "${tu}" ${srcs}
    DEPFILE "${stamp}.d"
    COMMENT "${comment}"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${name}_syntax ALL DEPENDS "${stamp}")
endfunction()

function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE;TEST_DEPS;SUBDIRS" ${ARGN})
  # SUBDIRS: subfolders whose files belong to this library and its tests.
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(test_globs ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND test_globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*_test.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  file(GLOB tests CONFIGURE_DEPENDS ${test_globs})
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  if(NOT srcs)
    return()  # a folder whose code has not landed yet
  endif()
  add_library(qv_${name} STATIC ${srcs})
  qv_unity(qv_${name})
  target_include_directories(qv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(qv_${name} PRIVATE ${QV_WARNINGS})
  target_link_libraries(qv_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE})
  if(tests)
    add_executable(qv_${name}_test ${tests})
    qv_unity(qv_${name}_test)
    target_compile_options(qv_${name}_test PRIVATE ${QV_WARNINGS})
    target_compile_definitions(qv_${name}_test PRIVATE
      QV_TESTDATA="testdata")
    target_link_libraries(qv_${name}_test PRIVATE qv_${name} ${ARG_TEST_DEPS}
      qv_testkit GTest::gmock GTest::gtest_main)
    # One CTest entry per test program: starting a sanitized process costs
    # more than most tests, so each program runs all its tests in one go and
    # CTest runs the programs in parallel.
    add_test(NAME qv_${name} COMMAND qv_${name}_test --gtest_brief=1
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(qv_${name} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# qv_library_part(<library> <name> [TEST_DEPS ...])
#
# compiles the folder's *.cpp files (not its *_test.cpp files) into the
# library qv_<library> declared by an earlier folder, and its tests into the
# program qv_<name>_test. For code that is an operation of an earlier
# folder's type and is reached from it: the product loops are operations of
# the engine, and the engine's dispatch calls them. The folder still
# includes only down the layout list (the earlier folder declares what it
# calls), while the link needs no cycle between two libraries.
function(qv_library_part library name)
  cmake_parse_arguments(ARG "" "" "TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  if(srcs)
    target_sources(qv_${library} PRIVATE ${srcs})
  endif()
  if(tests)
    add_executable(qv_${name}_test ${tests})
    qv_unity(qv_${name}_test)
    target_compile_options(qv_${name}_test PRIVATE ${QV_WARNINGS})
    target_compile_definitions(qv_${name}_test PRIVATE QV_TESTDATA="testdata")
    target_link_libraries(qv_${name}_test PRIVATE qv_${library} ${ARG_TEST_DEPS}
      qv_testkit GTest::gmock GTest::gtest_main)
    add_test(NAME qv_${name} COMMAND qv_${name}_test --gtest_brief=1
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(qv_${name} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# qv_embed(<target> <name> <folder>)
#
# compiles every file under <folder> into <target> as a read-only file tree,
# reached through the generated header "embedded/<name>.h":
#
#   #include "embedded/starter.h"
#   const quorvelin::platform::EmbeddedFS& fs = quorvelin::embedded::starter();
#
# <name> must be a C++ identifier. The bytes go in through the assembler's
# .incbin (no giant array literals to compile). The generated source names
# each file with a digest of its content, so that a changed file recompiles
# it even through ccache, and it is regenerated whenever a file of the folder
# changes, appears or goes.
function(qv_embed target name folder)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "qv_embed: ${name} is not a C++ identifier")
  endif()
  get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
  foreach(f IN LISTS files)
    # CMake's own re-check of the glob breaks on these characters.
    if(f MATCHES "[\"\\;$]")
      message(FATAL_ERROR "qv_embed: file name with \", \\, ; or $: ${f}")
    endif()
  endforeach()
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/qv_embed")
  set(cpp "${out_dir}/${name}.cpp")
  string(CONCAT header
    "// Generated by qv_embed from ${folder}: do not edit.\n"
    "#pragma once\n\n"
    "#include \"platform/embedded_fs.h\"\n\n"
    "namespace quorvelin::embedded {\n"
    "const platform::EmbeddedFS& ${name}();\n"
    "}  // namespace quorvelin::embedded\n")
  set(header_file "${out_dir}/embedded/${name}.h")
  set(old "")
  if(EXISTS "${header_file}")
    file(READ "${header_file}" old)
  endif()
  if(NOT old STREQUAL header)
    file(WRITE "${header_file}" "${header}")
  endif()
  # The digest of the file list is part of the command, so that Ninja reruns
  # it when a file goes or an old file appears, not only when one is newer.
  string(MD5 list_digest "${files}")
  add_custom_command(OUTPUT "${cpp}"
    COMMAND "${CMAKE_COMMAND}" "-DQV_EMBED_NAME=${name}" "-DQV_EMBED_FOLDER=${folder}"
            "-DQV_EMBED_OUT=${cpp}" "-DQV_EMBED_FILES=${list_digest}" -P "${QV_CMAKE_HELPERS}"
    DEPENDS ${files} "${QV_CMAKE_HELPERS}"
    COMMENT "Embedding ${folder} as ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE "${cpp}")
  target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()

set(QV_CMAKE_HELPERS "${CMAKE_CURRENT_LIST_FILE}")

# The generator behind qv_embed, run at build time as `cmake -P` on this file.
function(qv_embed_generate name folder out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
  list(SORT files)
  set(asm "")
  set(decls "")
  set(table "")
  set(i 0)
  foreach(rel IN LISTS files)
    file(MD5 "${folder}/${rel}" digest)
    set(sym "qv_embed_${name}_${i}")
    # The path as an assembler string, then that text inside a C++ string.
    set(abs "${folder}/${rel}")
    foreach(round 1 2)
      string(REPLACE "\\" "\\\\" abs "${abs}")
      string(REPLACE "\"" "\\\"" abs "${abs}")
    endforeach()
    set(lit "${rel}")
    string(REPLACE "\\" "\\\\" lit "${lit}")
    string(REPLACE "\"" "\\\"" lit "${lit}")
    string(APPEND asm
      "    \".globl ${sym}\\n.hidden ${sym}\\n.balign 16\\n${sym}:\\n\"\n"
      "    \".incbin \\\"${abs}\\\"  # md5 ${digest}\\n\"\n"
      "    \".globl ${sym}_end\\n.hidden ${sym}_end\\n${sym}_end:\\n.byte 0\\n\"\n")
    string(APPEND decls "extern \"C\" const unsigned char ${sym}[], ${sym}_end[];\n")
    string(APPEND table "      {\"${lit}\", ${sym}, ${sym}_end},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  if(i EQUAL 0)
    set(body "  static const platform::EmbeddedFS fs({});\n")
  else()
    string(CONCAT body
      "  static const platform::EmbeddedFile files[] = {\n${table}  };\n"
      "  static const platform::EmbeddedFS fs(files);\n")
    string(CONCAT asm
      "asm(\".pushsection .rodata.qv_embed_${name},\\\"a\\\",@progbits\\n\"\n${asm}"
      "    \".popsection\\n\");\n\n")
  endif()
  file(WRITE "${out}.tmp"
    "// Generated by qv_embed from ${folder}: do not edit.\n"
    "#include \"embedded/${name}.h\"\n\n"
    "${asm}${decls}\n"
    "namespace quorvelin::embedded {\n"
    "const platform::EmbeddedFS& ${name}() {\n"
    "${body}"
    "  return fs;\n"
    "}\n"
    "}  // namespace quorvelin::embedded\n")
  file(RENAME "${out}.tmp" "${out}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED QV_EMBED_NAME)
  qv_embed_generate("${QV_EMBED_NAME}" "${QV_EMBED_FOLDER}" "${QV_EMBED_OUT}")
endif()
