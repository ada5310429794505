# Fails unless the shared library's dynamic symbol table defines exactly the names of its exports
# list. Usage: cmake -DLIBRARY=<path> -DEXPORTS=<list file> -DNM=<nm> -P check_exports.cmake, or
# with -DOBJDUMP=<objdump> in place of -DNM for a Windows DLL.
include(${CMAKE_CURRENT_LIST_DIR}/exports_list.cmake)
qelda_read_exports_list(${EXPORTS} expected)

set(found)
if(OBJDUMP)
  # A Windows DLL (-DOBJDUMP=<objdump>): the names of its export table, as written there, so a
  # stdcall name that kept its @N shows as such and fails.
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  set(inTable FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(inTable TRUE)
    elseif(inTable AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
      list(APPEND found ${CMAKE_MATCH_1})
    elseif(inTable)
      set(inTable FALSE)
    endif()
  endforeach()
else()
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  foreach(line IN LISTS lines)
    # "<address> <type> <name>"; version nodes (type A) are no symbols of the code.
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)")
      if(NOT CMAKE_MATCH_1 STREQUAL "A")
        list(APPEND found ${CMAKE_MATCH_2})
      endif()
    endif()
  endforeach()
endif()

set(unexpected ${found})
list(REMOVE_ITEM unexpected ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${found})
if(unexpected OR missing)
  list(JOIN unexpected " " unexpected)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "${LIBRARY} does not export exactly ${EXPORTS}\n"
                      "  unexpected: ${unexpected}\n  missing: ${missing}")
endif()
list(LENGTH expected count)
message(STATUS "${LIBRARY}: exactly the ${count} listed exports")
