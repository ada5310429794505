# The Windows side of the build: DLLs whose export table holds exactly the names of their exports
# list, undecorated, and the POSIX names our sources use, supplied over Win32.

# The POSIX calls that Windows lacks, or has under other rules (paths in the ANSI code page,
# sockets apart from files), come from platform/win32: its headers stand in for the missing POSIX
# ones, and its shim replaces the rest in every C++ source of the build.
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/platform/win32/include)
# GCC 12's -Wrestrict misfires on inlined std::string operations at -O3 (GCC bug 105329).
add_compile_options(-Wno-restrict)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 __USE_MINGW_ANSI_STDIO=1)
string(APPEND CMAKE_CXX_FLAGS " -include ${PROJECT_SOURCE_DIR}/platform/win32/posix_shim.h")

# qelda_add_windows_dll(<name> <sources> <libs> <exports list> <names>)
# <name>.dll (no "lib" prefix, as Windows programs load it) with a module-definition file made from
# the list. --kill-at strips the @N of stdcall names, so callers find them undecorated.
function(qelda_add_windows_dll name sources libs exports_list names)
  list(JOIN names "\n  " def_names)
  set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
  file(WRITE ${def_file}.new "LIBRARY ${name}.dll\nEXPORTS\n  ${def_names}\n")
  file(COPY_FILE ${def_file}.new ${def_file} ONLY_IF_DIFFERENT)
  file(REMOVE ${def_file}.new)

  add_library(${name} SHARED ${sources} ${def_file})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${libs})
  set_target_properties(${name} PROPERTIES PREFIX "" LINK_DEPENDS ${def_file})
  target_link_options(${name} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup -Wl,--no-undefined)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    return()  # 64-bit Windows has one calling convention and no @N
  endif()
  find_program(QELDA_DLLTOOL ${qelda_mingw}-dlltool REQUIRED)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${QELDA_DLLTOOL}
            -DDLL=$<TARGET_FILE:${name}> -DIMPLIB=$<TARGET_LINKER_FILE:${name}>
            -DEXPORTS=${exports_list} -DDEF=${CMAKE_CURRENT_BINARY_DIR}/${name}_import.def
            "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${name}>,|>"
            -P ${PROJECT_SOURCE_DIR}/cmake/windows_import_lib.cmake
    VERBATIM)

  add_test(NAME ${name}_exported_symbols
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${name}> -DEXPORTS=${exports_list}
            -DOBJDUMP=${CMAKE_OBJDUMP} -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()
