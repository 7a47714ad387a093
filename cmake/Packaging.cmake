# The Debian package (cpack -G DEB in a build tree; scripts/package makes a release one). Depends
# is computed from the programs by dpkg-shlibdeps (dpkg-dev), so the Qt 6 and C++ libraries the
# build linked are declared at the versions the build saw.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kova3)
set(CPACK_PACKAGE_VENDOR "the KOVA3 developers")
set(CPACK_PACKAGE_CONTACT "${KOVA3_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator program of a shell wrapping machine")
# CPack puts the summary first and indents these lines itself; an empty line becomes " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kova3 drives a machine that wraps spherical shells in tape. It computes the
wraps of a run layer by layer, streams them as stepper moves to the
machine's motion-controller board over a serial line, and obeys the
operator's screen and the machine's switches.

The package holds the program, a simulated controller board (kova3-sim),
example models and shells, a desktop entry, manual pages and a udev rule
that sets up FTDI serial adapters.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs go in stripped; a build tree keeps its own unstripped copies for debugging.
set(CPACK_STRIP_FILES ON)
# Control files with the modes dpkg expects (0644, scripts 0755).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
