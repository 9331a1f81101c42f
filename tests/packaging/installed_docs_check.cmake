# Checks that `cmake --install` puts kelvo's generated man page and bash
# completion in place, byte for byte, and not a page or script kept beside
# the sources.
#
#   cmake -DBUILD=build -DPREFIX=dir -DMAN=build/man/kelvo.1 -DCOMPLETION=build/completion/kelvo
#         -P installed_docs_check.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
set(problems "")
foreach(pair "share/man/man1/kelvo.1=${MAN}" "share/bash-completion/completions/kelvo=${COMPLETION}")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 installed)
  list(GET pair 1 written)
  if(NOT EXISTS "${PREFIX}/${installed}")
    string(APPEND problems "\n  ${installed} is not installed")
    continue()
  endif()
  file(READ "${PREFIX}/${installed}" got)
  file(READ "${written}" want)
  if(NOT got STREQUAL want)
    string(APPEND problems "\n  ${installed} is not ${written}")
  endif()
  if(got MATCHES "@[A-Z_]+@")
    string(APPEND problems "\n  ${installed} still holds a template mark: ${CMAKE_MATCH_0}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
if(problems)
  message(FATAL_ERROR "the installed files are not the written ones:${problems}")
endif()
message(STATUS "the installed kelvo.1 and completion are the ones written from the table")
