# The rooms' include rule: each room of the core uses only the rooms below it,
# and the programs use the core, never each other. Fails on an include that
# climbs, naming the file, the include and the rule it breaks.
#
#   cmake -DSOURCE_DIR=<tree> -P KelvoIncludeCheck.cmake
#
# The core's rooms from the bottom up; a room may include itself and those
# before it. files, feedback and localtime use nothing; session ties them all together.
set(core_rooms files feedback localtime platform ports protocol trackdata device firmware transfer session)
# What each program's folder may include besides the core.
set(allowed_app app)          # app/qt is part of app/
set(allowed_app_qt app)       # only its own files (checked below: app/qt/ only)
set(allowed_cli cli app)      # only app/qt/ of app/ (checked below)
set(allowed_sim sim)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "give -DSOURCE_DIR=<the source tree>")
endif()

set(problems "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/core/*.h ${SOURCE_DIR}/core/*.cpp
     ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp
     ${SOURCE_DIR}/cli/*.h ${SOURCE_DIR}/cli/*.cpp
     ${SOURCE_DIR}/sim/*.h ${SOURCE_DIR}/sim/*.cpp)
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources under ${SOURCE_DIR}")
endif()

foreach(source IN LISTS sources)
  string(REPLACE "/" ";" parts ${source})
  list(GET parts 0 top)
  set(room "")
  set(level -1)
  if(top STREQUAL "core")
    list(GET parts 1 room)
    list(FIND core_rooms ${room} level)
    if(level EQUAL -1)
      string(APPEND problems "${source}: core/${room}/ is no room of the core's list\n")
      continue()
    endif()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    set(where "${source}")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(Q[A-Za-z]*)[>/]")
      if(top STREQUAL "core")
        string(APPEND problems "${where}: the core is standard C++ only, but it includes <${CMAKE_MATCH_1}>\n")
      endif()
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/([^\"]*)\"")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    set(rest ${CMAKE_MATCH_2})
    list(FIND core_rooms ${target} target_level)
    if(top STREQUAL "core")
      if(target_level EQUAL -1)
        string(APPEND problems "${where}: core/${room}/ includes \"${target}/${rest}\", outside the core\n")
      elseif(target_level GREATER level)
        string(APPEND problems "${where}: core/${room}/ includes \"${target}/${rest}\", a room above it\n")
      endif()
      continue()
    endif()
    if(NOT target_level EQUAL -1)
      continue()  # every program uses the core
    endif()
    set(key ${top})
    if(top STREQUAL "app")
      list(GET parts 1 second)
      if(second STREQUAL "qt")
        set(key app_qt)
      endif()
    endif()
    list(FIND allowed_${key} ${target} ok)
    set(qt_only FALSE)
    if(key STREQUAL "app_qt" OR (key STREQUAL "cli" AND target STREQUAL "app"))
      set(qt_only TRUE)
    endif()
    if(ok EQUAL -1 OR (qt_only AND target STREQUAL "app" AND NOT rest MATCHES "^qt/"))
      string(APPEND problems "${where}: ${top}/ includes \"${target}/${rest}\", which it may not use\n")
    endif()
  endforeach()
endforeach()

if(problems)
  string(REPLACE ";" " " order "${core_rooms}")
  # Each on a line of its own, unwrapped, before the error.
  message(NOTICE "${problems}")
  message(FATAL_ERROR "includes that break the rooms' order above (the core's rooms bottom up: ${order})")
endif()
message(STATUS "includes of ${count} files keep the rooms' order")
