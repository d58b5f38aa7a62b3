# Run by cpack after it has made each package (CPACK_POST_BUILD_SCRIPTS):
# the tarball is unpacked over an existing tree (/usr/local), so it keeps a
# directory entry only for the directory that is its own, share/doc/NAME/.
# An entry for bin/ or share/man/ would give the system's directories the
# archive's owner, mode and date; without one, tar leaves them as they are
# (and makes a missing one as a plain mkdir would). The files keep their
# entries as CPack wrote them, in its order: modes, owner root, dates.
# Needs GNU tar and gzip (CPACK_DORVANEL_TAR, CPACK_DORVANEL_GZIP).
# The scratch tree, removed before and after, lies in cpack's own directory.
if(NOT IS_ABSOLUTE "${CPACK_TOPLEVEL_DIRECTORY}")
  message(FATAL_ERROR "tarball_own_entries.cmake: no cpack directory to work in ('${CPACK_TOPLEVEL_DIRECTORY}')")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  get_filename_component(name ${package} NAME)
  set(scratch ${CPACK_TOPLEVEL_DIRECTORY}/own-entries)
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${scratch}/tree)
  execute_process(COMMAND ${CPACK_DORVANEL_GZIP} -dc ${package}
                  COMMAND ${CPACK_DORVANEL_TAR} -xf -
    WORKING_DIRECTORY ${scratch}/tree
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "unpacking ${package} failed: ${status}")
  endif()
  execute_process(COMMAND ${CPACK_DORVANEL_GZIP} -dc ${package}
                  COMMAND ${CPACK_DORVANEL_TAR} -tf -
    OUTPUT_VARIABLE entries
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "listing ${package} failed: ${status}")
  endif()
  string(REPLACE "\n" ";" entries "${entries}")
  set(kept)
  foreach(entry IN LISTS entries)
    if(entry STREQUAL "")
      continue()
    endif()
    if(NOT entry MATCHES "/$" OR entry MATCHES "^[^/]+/share/doc/${CPACK_PACKAGE_NAME}/$")
      list(APPEND kept ${entry})
    endif()
  endforeach()
  # Owner and modes are set, not taken from the unpacked tree (whose owner
  # and umask are whoever runs cpack): root, and u=rwX,go=rX gives the
  # program and the directory 755, the other files 644.
  execute_process(COMMAND ${CPACK_DORVANEL_TAR} -c -f - --format=ustar --no-recursion
                          --owner=root:0 --group=root:0 --mode=u=rwX,go=rX -- ${kept}
                  COMMAND ${CPACK_DORVANEL_GZIP} -9n
    WORKING_DIRECTORY ${scratch}/tree
    OUTPUT_FILE ${scratch}/${name}
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "packing ${scratch}/${name} failed: ${status}")
  endif()
  file(RENAME ${scratch}/${name} ${package})
  file(REMOVE_RECURSE ${scratch})
  message(STATUS "${name}: directory entries only for share/doc/${CPACK_PACKAGE_NAME}/, its own")
endforeach()
