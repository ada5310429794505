# Remakes a DLL's import library so that callers' stdcall references (_Name@N) reach the DLL's
# undecorated exports: each name of the exports list is looked up, with its @N, among the objects'
# symbols, and dlltool --kill-at writes an import library that imports it under the bare name.
# Usage: cmake -DNM=<nm> -DDLLTOOL=<dlltool> -DDLL=<name.dll> -DIMPLIB=<lib.dll.a>
#              -DEXPORTS=<list file> -DDEF=<def to write> -DOBJECTS=<obj|obj...> -P this file
include(${CMAKE_CURRENT_LIST_DIR}/exports_list.cmake)
qelda_read_exports_list(${EXPORTS} names)
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
execute_process(COMMAND ${NM} -g --defined-only ${OBJECTS} OUTPUT_VARIABLE table
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed")
endif()
set(lines "")
foreach(name IN LISTS names)
  if(table MATCHES " T _(${name}@[0-9]+)\n")
    string(APPEND lines "  ${CMAKE_MATCH_1}\n")
  elseif(table MATCHES " T _(${name})\n")
    string(APPEND lines "  ${CMAKE_MATCH_1}\n")
  else()
    message(FATAL_ERROR "${name} is not defined in the objects of ${DLL}")
  endif()
endforeach()
get_filename_component(dll_name ${DLL} NAME)
file(WRITE ${DEF} "LIBRARY ${dll_name}\nEXPORTS\n${lines}")
execute_process(COMMAND ${DLLTOOL} --kill-at -d ${DEF} -D ${dll_name} -l ${IMPLIB}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} failed for ${DLL}")
endif()
