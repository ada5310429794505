# Helpers shared by every folder's CMakeLists: exported libraries and components, tests, fuzz
# targets and benchmarks.
include(${CMAKE_CURRENT_LIST_DIR}/exports_list.cmake)

# qelda_forbid_link(<target> <library>...)
# Fails the configuration when <target> links any of the libraries, directly or through the
# libraries it links: logic that must run without widgets stays that way. Checked once every
# target is known.
function(qelda_forbid_link target)
  # A deferred call reads its variables when it runs: the names are written into it now.
  string(JOIN " " libraries ${ARGN})
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\"
                 CALL _qelda_check_forbidden_link ${target} ${libraries})")
endfunction()

function(_qelda_check_forbidden_link target)
  set(forbidden ${ARGN})
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link IN_LIST forbidden)
        message(FATAL_ERROR "${target} must not link ${link} (reached through ${current})")
      endif()
      list(APPEND pending ${link})
    endforeach()
  endwhile()
endfunction()

# qelda_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
# A GoogleTest program whose cases ctest lists one by one.
function(qelda_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(QELDA_LIBRARIES_ONLY)
    # Declared so the folder's settings on it still apply; never built.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qelda_testing GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS "${T_LABELS}")
endfunction()

# qelda_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir>)
# Always builds <name>_replay, a plain program that feeds every file of the corpus to the target,
# registered as a ctest test so old finds stay fixed. With QELDA_FUZZ it also builds <name>, the
# libFuzzer program.
function(qelda_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(QELDA_LIBRARIES_ONLY)
    return()
  endif()
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/testing/fuzz_replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS} platform_core)
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
  set_tests_properties(${name}_replay PROPERTIES LABELS fuzz)
  if(QELDA_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.list "${name} ${F_CORPUS}\n")
  endif()
endfunction()

# qelda_add_benchmark(<name> SOURCES ... [LIBS ...])
function(qelda_add_benchmark name)
  if(NOT QELDA_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# qelda_add_shared_library(<name> SOURCES ... [LIBS ...] EXPORTS <list file>
#                          [HEADER <public header>] [DESCRIPTION <text>] [NO_INSTALL]
#                          [COMPONENT <install component>])
# A shared library or component module whose dynamic symbol table holds exactly the names of the
# committed EXPORTS list (one per line, `#` starts a comment). Everything else stays inside:
# hidden visibility, static libraries' symbols excluded, and a version script built from the list
# that also hides what the standard library's headers mark visible (template statics). Undefined
# references fail the link. The test <name>_exported_symbols compares the built library with the
# list. Unless NO_INSTALL, the library is installed to CMAKE_INSTALL_LIBDIR. A library with a
# HEADER is one programs link: it gets the soname lib<name>.so.1 and goes to the install component
# libs, while the link lib<name>.so, the header (under <includedir>/qelda) and a pkg-config file
# qelda-<name>.pc go to dev. A component module without a header is loaded by its path, keeps its
# plain name and goes to COMPONENT (default: the directory's default component).
function(qelda_add_shared_library name)
  cmake_parse_arguments(L "NO_INSTALL" "EXPORTS;HEADER;DESCRIPTION;COMPONENT" "SOURCES;LIBS" ${ARGN})
  if(NOT L_EXPORTS)
    message(FATAL_ERROR "qelda_add_shared_library(${name}): EXPORTS <list file> is required")
  endif()
  get_filename_component(exports_list ${L_EXPORTS} ABSOLUTE)
  qelda_read_exports_list(${exports_list} names)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${exports_list})

  if(WIN32)
    qelda_add_windows_dll(${name} "${L_SOURCES}" "${L_LIBS}" ${exports_list} "${names}")
    return()
  endif()

  list(JOIN names ";\n    " global_names)
  set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_exports.map)
  file(WRITE ${version_script}.new "{\n  global:\n    ${global_names};\n  local: *;\n};\n")
  file(COPY_FILE ${version_script}.new ${version_script} ONLY_IF_DIFFERENT)
  file(REMOVE ${version_script}.new)

  add_library(${name} SHARED ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${L_LIBS})
  set_target_properties(${name} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "$ORIGIN"
    LINK_DEPENDS ${version_script})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${version_script})
  if(NOT QELDA_SANITIZE)
    # Sanitizer runtimes are linked into programs only, so a sanitized library has open symbols.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()

  add_test(NAME ${name}_exported_symbols
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${name}> -DEXPORTS=${exports_list}
            -DNM=${CMAKE_NM} -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)

  if(L_NO_INSTALL)
    return()
  endif()
  if(L_HEADER)
    set_target_properties(${name} PROPERTIES SOVERSION 1)
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            COMPONENT libs NAMELINK_COMPONENT dev)
    install(FILES ${L_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qelda COMPONENT dev)
    qelda_install_pkg_config(${name} "${L_DESCRIPTION}")
  else()
    if(NOT L_COMPONENT)
      set(L_COMPONENT ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
    endif()
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${L_COMPONENT})
  endif()
endfunction()

# Installs qelda-<name>.pc beside the library. Its prefix is found from the file's own place, so
# the file stays right when the tree is installed with `cmake --install --prefix`.
function(qelda_install_pkg_config name description)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(libdir "${CMAKE_INSTALL_LIBDIR}")
  else()
    set(libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(includedir "${CMAKE_INSTALL_INCLUDEDIR}")
  else()
    set(includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  file(RELATIVE_PATH up "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(PC_NAME qelda-${name})
  set(PC_LIBRARY ${name})
  set(PC_DESCRIPTION "${description}")
  set(PC_PREFIX "\${pcfiledir}/${up}")
  set(PC_LIBDIR "${libdir}")
  set(PC_INCLUDEDIR "${includedir}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/qelda_library.pc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/qelda-${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qelda-${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endfunction()
