# Debian packages of the suite: `cpack -G DEB` in the build folder (or scripts/make_packages.sh)
# makes, for the prefix /usr,
#   libqelda1      libpkg.so.1 and libtesslink.so.1
#   libqelda-dev   their headers, pkg-config files and the links libpkg.so and libtesslink.so
#   qelda          the desktop programs with menu entries, file types and icons; the tools
#   qelda-servers  the database and material web servers with their systemd units, settings in
#                  /etc/qelda, and the scripting component their pages use
# The install components of the same names decide what goes where. Files only a package needs
# (units, settings under /etc, Debian's doc files) are left out of a plain `cmake --install`.
set(qelda_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(qelda_packages libs libqelda1 dev libqelda-dev programs qelda servers qelda-servers)

# Every package carries the copyright and the changelog, compressed as Debian wants it.
set(qelda_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9nc ${qelda_packaging}/debian/changelog OUTPUT_FILE ${qelda_changelog}
                RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${qelda_packaging}/debian/changelog")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qelda_packaging}/debian/changelog)
while(qelda_packages)
  list(POP_FRONT qelda_packages component package)
  install(FILES ${qelda_packaging}/debian/copyright ${qelda_changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
endwhile()
install(FILES ${qelda_packaging}/debian/README.Debian
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qelda-servers COMPONENT servers EXCLUDE_FROM_ALL)
install(FILES ${qelda_packaging}/qelda-dbserver.service ${qelda_packaging}/qelda-materialserver.service
        DESTINATION /lib/systemd/system COMPONENT servers EXCLUDE_FROM_ALL)
install(FILES ${qelda_packaging}/dbserver.conf ${qelda_packaging}/materialserver.conf
        DESTINATION /etc/qelda COMPONENT servers EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QELDA developers <qelda@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL libs dev programs servers)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries each file links (dpkg-shlibdeps); the suite's own libraries are
# found in the build and named below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(qelda_libs "libqelda1 (= ${PROJECT_VERSION})")

# shlibs for the versioned libraries (components have no version and get none); every package
# with a library in /usr/lib has the linker cache refreshed by a trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(qelda_ldconfig_trigger ${qelda_packaging}/debian/triggers)
set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBS_PACKAGE_CONTROL_EXTRA ${qelda_ldconfig_trigger})
set(CPACK_DEBIAN_LIBS_DESCRIPTION "shared libraries of the QELDA teaching-material suite
libpkg builds, extends and unpacks .pkg teaching-material packages;
libtesslink is the client of the material library's database server.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${qelda_libs}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "development files of the QELDA teaching-material suite
Headers and pkg-config files (qelda-pkg, qelda-tesslink) for programs that
use the package library and the database client.")

# Qt finds its platform plug-ins, GStreamer its codecs and the browser its helper process at run
# time: none of them is linked, so they are named here. The Chinese texts need a font with them.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_CONTROL_EXTRA ${qelda_ldconfig_trigger})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS
    "${qelda_libs}, qt6-qpa-plugins, libqt6webenginecore6-bin, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, fonts-wqy-microhei | fonts-noto-cjk, xdg-utils, hicolor-icon-theme")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "qt6-translations-l10n, shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "desktop programs of the QELDA teaching-material suite
The package viewer meridoc (opens .pkg packages and .med material sets from
the desktop), the listening test tool for English teachers, the page host
with the viewer control, and the tools pkgtool, tesscli and regsvr.")

set(CPACK_DEBIAN_SERVERS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVERS_PACKAGE_DEPENDS "${qelda_libs}, adduser")
set(CPACK_DEBIAN_SERVERS_PACKAGE_CONTROL_EXTRA
    "${qelda_packaging}/debian/postinst;${qelda_packaging}/debian/prerm;${qelda_packaging}/debian/postrm;${qelda_packaging}/debian/conffiles;${qelda_ldconfig_trigger}")
set(CPACK_DEBIAN_SERVERS_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_SERVERS_DESCRIPTION "servers of the QELDA teaching-material suite
The database server of the material library and the material web server, as
systemd services (qelda-dbserver, qelda-materialserver) running as users of
their own, with settings in /etc/qelda and data under /var/lib/qelda.")

include(CPack)

# The packages are made and checked from the finished build (the test command builds everything
# first); a sanitized or Qt-less build makes no packages worth checking.
find_program(QELDA_LINTIAN lintian)
find_program(QELDA_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QELDA_SYSTEMD_ANALYZE systemd-analyze)
if(QELDA_QT AND NOT QELDA_SANITIZE AND NOT QELDA_FUZZ)
  if(QELDA_LINTIAN AND QELDA_DPKG_SHLIBDEPS AND QELDA_SYSTEMD_ANALYZE)
    add_test(NAME debian_packages_test
             COMMAND bash ${qelda_packaging}/tests/debian_packages_test.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(debian_packages_test PROPERTIES LABELS packaging TIMEOUT 900)
  else()
    message(WARNING "lintian, dpkg-dev or systemd missing: debian_packages_test is left out")
  endif()
endif()
