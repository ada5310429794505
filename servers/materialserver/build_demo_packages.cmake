# Builds the demo tree the material server seeds a new folder with: www/index.htm and
# www/materials/*.pkg packed (and described) with pkgtool.
# Arguments: -DPKGTOOL=<pkgtool> -DSOURCE_DIR=<servers/materialserver> -DSAMPLE_DIR=<samples/material>
#            -DOUT_DIR=<data/materialserver>
set(materials ${OUT_DIR}/www/materials)
set(scratch ${OUT_DIR}/.tmp)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${materials} ${scratch})
file(COPY ${SOURCE_DIR}/demo/www/index.htm DESTINATION ${OUT_DIR}/www)
# The demo's server-side pages (stored in GBK, as their CODEPAGE=936 says).
file(COPY ${SOURCE_DIR}/demo/www/demo DESTINATION ${OUT_DIR}/www)

# pkgtool keeps the description it builds in the temporary folder: give it a private one.
function(pkgtool)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${scratch} ${PKGTOOL} ${ARGN}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkgtool ${ARGN} failed")
  endif()
endfunction()

# The sample's description is the one scripts/main.sh gives it.
pkgtool(pack ${SAMPLE_DIR} ${materials}/sample.pkg --entry index.htm)
pkgtool(describe ${materials}/sample.pkg --subject 自然 --title 校园里的春天 --type 网页课件
        --keywords 春天,种子,观察 --text 从三月播种到五月开花，记录一粒种子的生长。)
pkgtool(pack ${SOURCE_DIR}/demo/chunxiao ${materials}/chunxiao.pkg --entry index.htm)
pkgtool(describe ${materials}/chunxiao.pkg --subject 语文 --title 春晓 --type 古诗
        --keywords 孟浩然,唐诗)
pkgtool(pack ${SOURCE_DIR}/demo/jingyesi ${materials}/jingyesi.pkg --entry index.htm)
pkgtool(describe ${materials}/jingyesi.pkg --subject 语文 --title 静夜思 --type 古诗
        --keywords 李白,唐诗)
include(${SOURCE_DIR}/control_demo_pages.cmake)
file(REMOVE_RECURSE ${scratch})
