# Makes the package of the build tree BUILD, as it is, into DIR, for the
# tests that look into it:
#
#     cmake -D CPACK=cpack -D BUILD=build -D DIR=build/package -P package-for-tests.cmake
#
# Without dpkg-dev there is nothing to package with, and DIR stays empty:
# those tests say so.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
find_program(dpkg_shlibdeps dpkg-shlibdeps)
find_program(dpkg_deb dpkg-deb)
if(NOT dpkg_shlibdeps OR NOT dpkg_deb)
  message(STATUS "dpkg-dev is not installed: no package")
  return()
endif()
execute_process(COMMAND ${CPACK} -G DEB -B ${DIR} --config ${BUILD}/CPackConfig.cmake RESULT_VARIABLE status)
file(GLOB packages ${DIR}/*.deb)
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack ended with ${status} and made ${count} packages in ${DIR}, not one")
endif()
