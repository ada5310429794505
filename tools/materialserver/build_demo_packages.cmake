# Builds the demo tree the material server seeds a new folder with: www/index.htm and
# www/materials/*.pkg packed (and described) with pkgtool.
# Arguments: -DPKGTOOL=<pkgtool> -DSOURCE_DIR=<tools/materialserver> -DSAMPLE_DIR=<samples/material>
#            -DOUT_DIR=<data/materialserver>
set(materials ${OUT_DIR}/www/materials)
set(scratch ${OUT_DIR}/.tmp)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${materials} ${scratch})
file(COPY ${SOURCE_DIR}/demo/www/index.htm DESTINATION ${OUT_DIR}/www)

# pkgtool keeps the description it builds in the temporary folder: give it a private one.
function(pack source package)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${scratch} ${PKGTOOL} pack ${source} ${package} --entry index.htm
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkgtool pack ${source} failed")
  endif()
endfunction()

pack(${SAMPLE_DIR} ${materials}/sample.pkg)
pack(${SOURCE_DIR}/demo/chunxiao ${materials}/chunxiao.pkg)
pack(${SOURCE_DIR}/demo/jingyesi ${materials}/jingyesi.pkg)
file(REMOVE_RECURSE ${scratch})
