# The Debian package, made from the same build with `cpack -G DEB` in build/.
# Depends comes from the programs' shared libraries (dpkg-shlibdeps, in
# dpkg-dev); on Debian the Qt platform plugins the window loads (xcb,
# offscreen) come with libqt6gui6.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo-updater)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvo Updater developers")
set(KELVO_PACKAGE_MAINTAINER "Kelvo Updater developers <maintainers@kelvo-updater.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${KELVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for the Kelvo GPS track logger")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvo Updater talks to a Kelvo GPS track logger plugged in by USB, where it
shows up as a serial port. It updates the device's firmware (reboot into the
boot loader, YMODEM transfer), downloads, clears and converts its track log
(NMEA, OziExplorer PLT, and through GPSBabel GPX and KML), shows the points,
writes the device's identity, runs its self-test, moves its 64 KB track memory
and has a raw hexadecimal console.
.
The package holds the window (kelvo-updater), the same operations on the
command line (kelvo) and a simulated device for trying them (kelvo-sim).")
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# convert makes GPX and KML with GPSBabel.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gpsbabel")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Debian ships man pages and the changelog compressed; the install tree
# keeps them plain.
if(NOT WIN32)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/KelvoCompressManPages.cmake
                              ${CMAKE_CURRENT_LIST_DIR}/KelvoCompressChangelog.cmake)
  # Every Debian package carries its copyright file and changelog.
  set(kelvo_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/packaging/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian
          DESTINATION ${kelvo_doc_dir})
endif()

# Windows: the release archive kelvo-<version>-win64.zip, its files in a
# folder of the same name (cpack -G ZIP), and the installer
# kelvo-<version>-win64.exe (cpack -G NSIS, Debian's nsis package): a
# per-user install with a Start-menu entry and an uninstaller
# (cmake/nsis/NSIS.template.in).
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kelvo-${PROJECT_VERSION}-win64)
  list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
  set(CPACK_NSIS_PACKAGE_NAME "Kelvo Updater ${PROJECT_VERSION}")
  set(CPACK_NSIS_DISPLAY_NAME "Kelvo Updater")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kelvo Updater")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "KelvoUpdater")
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/cmake/packaging/icons/kelvo-updater.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/cmake/packaging/icons/kelvo-updater.ico)
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/NOTICE.txt)
  set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
endif()

include(CPack)
