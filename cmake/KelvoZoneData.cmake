# Writes the time-zone data the core reads into one C++ source, from the
# Debian packages on the build machine (no network):
#   - every zone and link of tzdata (ZONEINFO/tzdata.zi names them), each
#     zone's compiled rules (its TZif file) as bytes;
#   - the towns of GeoNames' cities15000 (package libtimezonemap-data), each
#     its position and zone, for the place-to-zone lookup.
#
#   cmake -DZONEINFO=/usr/share/zoneinfo -DCITIES=<cities15000.txt> -DOUT=<file.cpp> -P KelvoZoneData.cmake
foreach(v ZONEINFO CITIES OUT)
  if(NOT ${v})
    message(FATAL_ERROR "give -D${v}=...")
  endif()
endforeach()
if(NOT EXISTS ${ZONEINFO}/tzdata.zi)
  message(FATAL_ERROR "no ${ZONEINFO}/tzdata.zi: install Debian's tzdata")
endif()
if(NOT EXISTS ${CITIES})
  message(FATAL_ERROR "no ${CITIES}: install Debian's libtimezonemap-data")
endif()

file(STRINGS ${ZONEINFO}/tzdata.zi version_line LIMIT_COUNT 1 REGEX "^# version ")
string(REGEX REPLACE "^# version " "" version "${version_line}")
file(STRINGS ${ZONEINFO}/tzdata.zi zone_lines REGEX "^Z ")
file(STRINGS ${ZONEINFO}/tzdata.zi link_lines REGEX "^L ")

set(out "// Made at build time by cmake/KelvoZoneData.cmake; do not edit.\n")
string(APPEND out "#include \"localtime/zone_data.h\"\n\nnamespace kelvo::localtime {\n\n")
string(APPEND out "const char kTzdataVersion[] = \"${version}\";\n\n")
set(zones "")
set(index 0)
foreach(line IN LISTS zone_lines)
  string(REGEX REPLACE "^Z ([^ ]+).*" "\\1" name "${line}")
  if(NOT EXISTS ${ZONEINFO}/${name})
    message(FATAL_ERROR "tzdata names ${name}, but ${ZONEINFO}/${name} is missing")
  endif()
  file(READ ${ZONEINFO}/${name} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND out "static const unsigned char zone${index}[] = {${bytes}};\n")
  string(APPEND zones "  {\"${name}\", zone${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND out "\nconst ZoneFile kZoneFiles[] = {\n${zones}};\n")
string(APPEND out "const std::size_t kZoneFileCount = ${index};\n\n")

string(APPEND out "const ZoneLink kZoneLinks[] = {\n")
set(links 0)
foreach(line IN LISTS link_lines)
  string(REGEX REPLACE "^L ([^ ]+) ([^ ]+)$" "{\"\\2\", \"\\1\"}" entry "${line}")
  string(APPEND out "  ${entry},\n")
  math(EXPR links "${links} + 1")
endforeach()
string(APPEND out "};\nconst std::size_t kZoneLinkCount = ${links};\n\n")

# cities15000: tab-separated, latitude and longitude in columns 5 and 6, the
# zone in column 18. Kept: those three.
file(READ ${CITIES} cities)
string(REGEX REPLACE
  "[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t([-0-9.]+)\t([-0-9.]+)\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t[^\t\n]*\t([A-Za-z_/+-]+)\t[^\t\n]*\n"
  "  {\\1, \\2, \"\\3\"},\n" towns "${cities}")
string(REGEX MATCHALL "\n" town_lines "${towns}")
list(LENGTH town_lines town_count)
if(towns MATCHES "\t")
  message(FATAL_ERROR "${CITIES}: a line not in the GeoNames layout")
endif()
string(APPEND out "const Town kTowns[] = {\n${towns}};\n")
string(APPEND out "const std::size_t kTownCount = ${town_count};\n\n}  // namespace kelvo::localtime\n")

file(WRITE ${OUT}.tmp "${out}")
file(RENAME ${OUT}.tmp ${OUT})
message(STATUS "zone data: tzdata ${version}, ${index} zones, ${links} links, ${town_count} towns")
