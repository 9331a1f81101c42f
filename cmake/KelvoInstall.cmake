# What `cmake --install` puts under the prefix: the three programs, their man
# pages, the bash completion of kelvo, and the window's desktop entry, icon and
# AppStream metadata.
include(GNUInstallDirs)

# Windows: kelvo.exe with the README and a notice, side by side at the top of
# the release archive (`cpack -G ZIP` in build-win/).
if(WIN32)
  if(TARGET kelvo)
    install(TARGETS kelvo RUNTIME DESTINATION .)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/data/windows/NOTICE.txt DESTINATION .)
  return()
endif()

foreach(program kelvo kelvo-updater kelvo-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

if(TARGET kelvo)
  install(FILES ${PROJECT_SOURCE_DIR}/data/completion/kelvo
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

if(TARGET kelvo-updater)
  install(FILES ${PROJECT_SOURCE_DIR}/data/kelvo-updater.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/com.varnhold.kelvo_updater.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/kelvo-updater.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${size}x${size}/kelvo-updater.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
