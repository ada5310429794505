# Fails unless the shared library's dynamic symbol table defines exactly the names of its exports
# list. Usage: cmake -DLIBRARY=<path> -DEXPORTS=<list file> -DNM=<nm> -P check_exports.cmake
include(${CMAKE_CURRENT_LIST_DIR}/exports_list.cmake)
qelda_read_exports_list(${EXPORTS} expected)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(found)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; version nodes (type A) are no symbols of the code.
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND found ${CMAKE_MATCH_2})
    endif()
  endif()
endforeach()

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
