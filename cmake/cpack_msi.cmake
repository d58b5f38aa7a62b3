# Run by cpack once it has made the zip (CPACK_POST_BUILD_SCRIPTS): makes the
# installer of the files the zip holds, beside it, dated as every package is
# (SOURCE_DATE_EPOCH: the changelog's date unless it was set).
set(zip "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    set(zip ${package})
  endif()
endforeach()
if(zip STREQUAL "")
  message(FATAL_ERROR "cpack_msi.cmake: cpack made no zip to make the installer of")
endif()
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  message(FATAL_ERROR "cpack_msi.cmake: no SOURCE_DATE_EPOCH to date the installer with")
endif()
file(REMOVE_RECURSE ${CPACK_DORVANEL_MSI_FILES})
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${CPACK_DORVANEL_MSI_FILES})
# (The zip is still in cpack's own directory here: it is copied out after.)
set(msi ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(COMMAND sh ${CPACK_DORVANEL_MAKE_MSI} ${CPACK_DORVANEL_MSI_FILES}/${CPACK_PACKAGE_FILE_NAME}
                           ${CPACK_PACKAGE_VERSION} $ENV{SOURCE_DATE_EPOCH} ${msi}
  COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "- package: ${msi} generated.")
