# cmake -DROOT=<dir> -DHEADER=<file name> [-DALLOWED=<folder,...>]
#       -P tvx_include_check.cmake
# Fails, naming every offending line, when a source of a folder of <dir>
# other than the allowed ones includes <file name>, by whatever path. The
# include paths keep a folder from naming a header above it; a path
# relative to the including file passes them, this check does not.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT HEADER)
  message(FATAL_ERROR "tvx_include_check: ROOT and HEADER are required")
endif()
if(NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "tvx_include_check: ${ROOT} is no folder")
endif()
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "." "\\." header_pattern "${HEADER}")
set(include_pattern "^[ \t]*#[ \t]*include[ \t]*[<\"]([^<>\"]*/)?${header_pattern}[>\"]")

file(GLOB entries RELATIVE "${ROOT}" "${ROOT}/*")
set(offences "")
set(scanned 0)
foreach(folder IN LISTS entries)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}" OR folder IN_LIST allowed)
    continue()
  endif()
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.c"
       "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.y" "${ROOT}/${folder}/*.l")
  foreach(source IN LISTS sources)
    math(EXPR scanned "${scanned} + 1")
    file(STRINGS "${source}" lines REGEX "${include_pattern}")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH name "${ROOT}" "${source}")
      string(APPEND offences "  ${name}: ${line}\n")
    endforeach()
  endforeach()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "tvx_include_check: no source below ${ROOT} outside ${ALLOWED}")
endif()
if(offences)
  message(FATAL_ERROR "tvx_include_check: ${HEADER} included outside ${ALLOWED}:\n${offences}")
endif()
message(STATUS "tvx_include_check: ${scanned} sources below ${ROOT} without ${HEADER}")
