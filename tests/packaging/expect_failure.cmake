# Runs a command that must fail, and checks what it says.
#
#   cmake "-DCOMMAND=prog;arg;..." "-DEXPECT=regex;regex..." [-DEXIT_CODE=n] -P expect_failure.cmake
#
# Passes when the command exits non-zero (exactly EXIT_CODE when given) and
# its output (stdout and stderr together, one line per message line) matches
# every regular expression.

execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
message("${out}")
if(rc EQUAL 0)
  message(FATAL_ERROR "expected a failure, but the command succeeded")
endif()
if(DEFINED EXIT_CODE AND NOT rc STREQUAL "${EXIT_CODE}")
  message(FATAL_ERROR "expected exit status ${EXIT_CODE}, got ${rc}")
endif()
foreach(pattern IN LISTS EXPECT)
  if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "the failure does not say '${pattern}'")
  endif()
endforeach()
