# kelvo_platform_sources(OUT [POSIX_ONLY files...] [WIN32_ONLY files...] [other...]):
# every .cpp of the calling folder into OUT, without the files listed for the
# other platform; the remaining arguments come back in OUT_ARGS.
function(kelvo_platform_sources out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "POSIX_ONLY;WIN32_ONLY")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(f IN LISTS arg_POSIX_ONLY arg_WIN32_ONLY)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
      message(FATAL_ERROR "platform source ${f} is not in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
  if(WIN32)
    set(other ${arg_POSIX_ONLY})
  else()
    set(other ${arg_WIN32_ONLY})
  endif()
  foreach(f IN LISTS other)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
  set(${out}_ARGS ${arg_UNPARSED_ARGUMENTS} PARENT_SCOPE)
endfunction()

# kelvo_core_library(NAME DEPS... [POSIX_ONLY files...] [WIN32_ONLY files...]):
# one static library per core folder, made of every .cpp in that folder but
# the other platform's files. A folder with no sources yet gives an interface
# library so that dependents still link.
function(kelvo_core_library name)
  kelvo_platform_sources(sources ${ARGN})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/core)
    target_link_libraries(${name} PUBLIC ${sources_ARGS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/core)
    target_link_libraries(${name} INTERFACE ${sources_ARGS})
  endif()
endfunction()

# kelvo_test_suite(NAME DEPS... [POSIX_ONLY files...] [WIN32_ONLY files...]):
# one GoogleTest program from every .cpp of the calling folder but the other
# platform's files, each test registered with CTest (a cross-built suite as
# one test, run through CMAKE_CROSSCOMPILING_EMULATOR). Tests that drive the
# real programs find them through KELVO_BIN_DIR.
#
# The files named *_e2e_test.cpp hold the slow tests, those that run the
# real programs on a pty or other programs, or wait on the wall clock: they
# make a program of their own (cli_tests: cli_e2e_tests), whose tests carry
# the label e2e so that a quick run can leave them out (ctest -LE e2e). The
# folder's files that are not tests (*_test.cpp) go into both programs.
function(kelvo_test_suite name)
  kelvo_platform_sources(sources ${ARGN})
  set(helpers ${sources})
  list(FILTER helpers EXCLUDE REGEX "_test\\.cpp$")
  set(tests ${sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  set(e2e ${tests})
  list(FILTER e2e INCLUDE REGEX "_e2e_test\\.cpp$")
  list(FILTER tests EXCLUDE REGEX "_e2e_test\\.cpp$")
  if(tests)
    kelvo_test_program(${name} "" ${tests} ${helpers})
    target_link_libraries(${name} PRIVATE ${sources_ARGS})
  endif()
  if(e2e)
    string(REGEX REPLACE "_tests$" "" stem ${name})
    kelvo_test_program(${stem}_e2e_tests e2e ${e2e} ${helpers})
    target_link_libraries(${stem}_e2e_tests PRIVATE ${sources_ARGS})
  endif()
endfunction()

# One GoogleTest program of the sources, its tests registered with the
# label (empty: none).
function(kelvo_test_program name label)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KELVO_BIN_DIR="${CMAKE_BINARY_DIR}"
    KELVO_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  kelvo_static_runtime(${name})
  set(properties TIMEOUT 120)
  if(label)
    list(APPEND properties LABELS ${label})
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# On Windows a program without Qt is linked statically (it needs no MinGW
# runtime DLLs beside it). A folder whose programs use the Qt DLLs sets
# KELVO_DYNAMIC_RUNTIME before making them: they share the runtime DLLs.
function(kelvo_static_runtime target)
  if(WIN32 AND NOT KELVO_DYNAMIC_RUNTIME)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
