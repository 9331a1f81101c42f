# CPack pre-build script: compresses the Debian changelog in the staging tree
# as changelog.Debian.gz (gzip -9n: no name or time stamp).
file(GLOB_RECURSE changelogs "${CPACK_TEMPORARY_DIRECTORY}/*/changelog.Debian")
if(NOT changelogs)
  message(FATAL_ERROR "no changelog.Debian in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(changelog IN LISTS changelogs)
  execute_process(COMMAND gzip -9n -f "${changelog}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${changelog} failed")
  endif()
endforeach()
