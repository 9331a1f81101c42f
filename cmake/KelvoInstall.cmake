# What `cmake --install` puts under the prefix: the three programs, their man
# pages, the bash completion of kelvo, and the window's desktop entry, icon and
# AppStream metadata.
include(GNUInstallDirs)

# Windows: kelvo.exe and kelvo-updater.exe with the Qt and MinGW runtime DLLs
# the window loads, the README, a notice and the licence texts, side by side
# at the top of the release archive and the installer (cpack in build-win/).
if(WIN32)
  if(TARGET kelvo)
    install(TARGETS kelvo RUNTIME DESTINATION .)
  endif()
  if(TARGET kelvo-updater)
    install(TARGETS kelvo-updater RUNTIME DESTINATION .)
    include(${CMAKE_CURRENT_LIST_DIR}/KelvoWindowsDeploy.cmake)
    kelvo_install_qt_runtime(kelvo-updater)
    # Qt is used under the LGPL version 3, which adds to the GPL version 3;
    # the MinGW runtime's libstdc++ and libgcc are GPL 3 with the GCC
    # Runtime Library Exception.
    install(FILES /usr/share/common-licenses/LGPL-3 RENAME LGPL-3.txt DESTINATION licenses)
    install(FILES /usr/share/common-licenses/GPL-3 RENAME GPL-3.txt DESTINATION licenses)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  # The Qt version named by the notice: what scripts/build-qt-windows built.
  set(KELVO_QT_DEBIAN_VERSION unknown)
  if(EXISTS ${KELVO_QT_WINDOWS}/.complete)
    file(STRINGS ${KELVO_QT_WINDOWS}/.complete complete LIMIT_COUNT 1)
    string(REGEX REPLACE " .*" "" KELVO_QT_DEBIAN_VERSION "${complete}")
  endif()
  string(REGEX REPLACE "[+-].*" "" KELVO_QT_UPSTREAM "${KELVO_QT_DEBIAN_VERSION}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/packaging/windows/NOTICE.txt.in ${CMAKE_BINARY_DIR}/NOTICE.txt @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/NOTICE.txt DESTINATION .)
  return()
endif()

foreach(program kelvo kelvo-updater kelvo-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(program kelvo-updater kelvo-sim)
  if(TARGET ${program})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# kelvo's man page and bash completion are written from its table of
# commands into the build tree (cli/CMakeLists.txt).
if(TARGET kelvo)
  install(FILES ${KELVO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${KELVO_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

if(TARGET kelvo-updater)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/packaging/kelvo-updater.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/packaging/com.varnhold.kelvo_updater.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/packaging/icons/kelvo-updater.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/packaging/icons/${size}x${size}/kelvo-updater.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
