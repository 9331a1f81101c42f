# Runs a program that writes a PNG and checks the picture's size.
#
#   cmake -DPROGRAM=... -DARGS="a;b" -DPNG=out.png -DMIN_WIDTH=n -DMIN_HEIGHT=n
#         [-DMAX_WIDTH=n -DMAX_HEIGHT=n] -P png_size_check.cmake
file(REMOVE "${PNG}")
execute_process(COMMAND "${PROGRAM}" ${ARGS} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${rc}): ${err}")
endif()
# Width and height: the first two big-endian words of the IHDR chunk.
file(READ "${PNG}" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 8 w)
string(SUBSTRING "${header}" 40 8 h)
math(EXPR width "0x${w}")
math(EXPR height "0x${h}")
message(STATUS "${PNG}: ${width} x ${height}")
if(width LESS MIN_WIDTH OR height LESS MIN_HEIGHT)
  message(FATAL_ERROR "picture is ${width} x ${height}, expected at least ${MIN_WIDTH} x ${MIN_HEIGHT}")
endif()
if(DEFINED MAX_WIDTH AND (width GREATER MAX_WIDTH OR height GREATER MAX_HEIGHT))
  message(FATAL_ERROR "picture is ${width} x ${height}, expected at most ${MAX_WIDTH} x ${MAX_HEIGHT}")
endif()
