# Read by CPack for each package it makes.  Without dpkg-shlibdeps, CPack
# would only warn and write a package with no Depends at all: the package
# is refused instead.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  cmake_policy(PUSH)
  cmake_policy(SET CMP0109 NEW)  # a program is a file that can be run
  find_program(SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
  cmake_policy(POP)
  if(NOT SHLIBDEPS_EXECUTABLE)
    message(FATAL_ERROR "qlncl: dpkg-shlibdeps: not found, so the package would depend on none of the shared "
                        "libraries it needs (install dpkg-dev; make deb does)")
  endif()
endif()
