# What the window needs beside it on Windows, installed into the release
# archive's folder and the installer: the Qt plugins it loads (the Windows
# platform and its style), and the DLLs that the program and those plugins
# import, followed from DLL to DLL: Qt's own and the MinGW runtime's. DLLs
# of the system (KERNEL32.dll, USER32.dll...) are the system's and stay out.
#
# The DLLs come from the Qt build (KELVO_QT_WINDOWS/bin) and the cross
# compiler's runtime folders; the walk reads the import tables with the
# cross binutils' objdump (cmake/KelvoWindowsImports.cmake).
set(KELVO_QT_PLUGINS platforms/qwindows.dll styles/qwindowsvistastyle.dll)

function(kelvo_runtime_folders out)
  set(folders ${KELVO_QT_WINDOWS}/bin)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      message(FATAL_ERROR "the MinGW runtime DLL ${dll} is not where ${CMAKE_CXX_COMPILER} looks for it")
    endif()
    get_filename_component(folder "${found}" DIRECTORY)
    get_filename_component(folder "${folder}" REALPATH)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# kelvo_install_qt_runtime(TARGET): the plugins and DLLs for TARGET, into
# the top of the install tree beside it.
function(kelvo_install_qt_runtime target)
  kelvo_runtime_folders(folders)
  find_program(KELVO_MINGW_OBJDUMP NAMES ${KELVO_MINGW_TRIPLE}-objdump REQUIRED)
  find_program(KELVO_MINGW_STRIP NAMES ${KELVO_MINGW_TRIPLE}-strip REQUIRED)
  set(modules)
  foreach(plugin ${KELVO_QT_PLUGINS})
    list(APPEND modules ${KELVO_QT_WINDOWS}/plugins/${plugin})
  endforeach()
  install(CODE "
    include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KelvoWindowsImports.cmake\")
    kelvo_windows_imports(kelvo_dlls \"${KELVO_MINGW_OBJDUMP}\" \"${folders}\"
                          \"$<TARGET_FILE:${target}>\" ${modules})
    set(kelvo_copies)
    foreach(dll \${kelvo_dlls})
      get_filename_component(name \${dll} NAME)
      file(INSTALL \${dll} DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
      list(APPEND kelvo_copies \"\${CMAKE_INSTALL_PREFIX}/\${name}\")
    endforeach()
    foreach(plugin ${KELVO_QT_PLUGINS})
      get_filename_component(dir \${plugin} DIRECTORY)
      file(INSTALL \"${KELVO_QT_WINDOWS}/plugins/\${plugin}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
      list(APPEND kelvo_copies \"\${CMAKE_INSTALL_PREFIX}/\${plugin}\")
    endforeach()
    # The copies without their symbol tables (a tenth of the size for the
    # MinGW runtime); the Qt build's own files stay as they are.
    foreach(copy \${kelvo_copies})
      execute_process(COMMAND \"${KELVO_MINGW_STRIP}\" --strip-unneeded \"\${copy}\" RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"${KELVO_MINGW_STRIP} could not strip \${copy}\")
      endif()
    endforeach()
  ")
endfunction()

# For the test suites that use Qt, run under Wine from the build tree: the
# folders Wine looks for their DLLs in (WINEPATH), as Windows paths of Wine's
# drive Z: (forward slashes, which Windows takes). Qt finds its plugins
# beside its own DLLs. Wine hands no QT_* variable to a Windows program.
function(kelvo_wine_qt_environment out)
  kelvo_runtime_folders(folders)
  list(TRANSFORM folders PREPEND "Z:")
  string(REPLACE ";" "\\;" winepath "${folders}")
  set(${out} "WINEPATH=${winepath}" PARENT_SCOPE)
endfunction()
