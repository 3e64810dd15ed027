# `cpack -G DEB` in a build directory: a Debian package of what `cmake --install` lays out,
# under /usr, its dependencies worked out from the libraries the programs link (with
# dpkg-shlibdeps). Build it Release: the programs are stripped as they go in.
set(CPACK_PACKAGE_NAME karvelo)
set(CPACK_PACKAGE_VENDOR karvelo)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen player for FLI animations")
set(CPACK_PACKAGE_DESCRIPTION
    "karvelo plays FLI animations (320x200 pixels, 256 colours) full screen, at
the speed stored in the file, over and over, until a key is pressed. It is an
MS-DOS program built for Linux, where a small virtual PC stands in for the
BIOS, the VGA and the interval timer, and the picture appears in an SDL2
window.

The package also holds flitool, which makes FLI files from PNG, JPEG and GIF
pictures or FLC files, describes them and exports their frames; KARVELO.COM,
the same player for MS-DOS or DOSBox; and a demo animation.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# One package of the programs and the Debian files, without the source install's LICENSE.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified deb)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "Seed 82c5ff39 maintainers <maintainers@users.noreply.c-seed-82c5ff39.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without the tools for that, packing stops with one line rather than leave them out.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_tools.cmake)

# The changelog's newest entry is the version packaged.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^karvelo \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()

include(CPack)
