# The demo pages that embed the viewer control, under www/demo/, with a package beside them for
# the page that names one without a folder. Included by build_demo_packages.cmake once the
# packages are packed.
file(GLOB control_pages ${SOURCE_DIR}/demo/control/*.htm)
file(MAKE_DIRECTORY ${OUT_DIR}/www/demo)
file(COPY ${control_pages} DESTINATION ${OUT_DIR}/www/demo)
file(COPY_FILE ${materials}/chunxiao.pkg ${OUT_DIR}/www/demo/chunxiao.pkg)
