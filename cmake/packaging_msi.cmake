# The Windows installer, beside the zip: once cpack has made the zip, it runs
# cmake/cpack_msi.cmake, which makes the .msi of the files the zip holds
# through make-msi.sh (this build's tools, cmake/make_msi.cmake).
# Included by packaging.cmake, before include(CPack).

# The zip's README, which the installer puts in as README.txt.
set(DORVANEL_MSI_README README.txt)

dorvanel_need_tool(DORVANEL_WIXL wixl wixl "making the installer (DORVANEL_PACKAGE_MSI)")
dorvanel_need_tool(DORVANEL_MSIBUILD msibuild msitools "making the installer (DORVANEL_PACKAGE_MSI)")
dorvanel_need_tool(DORVANEL_FAKETIME faketime faketime "dating the installer (DORVANEL_PACKAGE_MSI)")
configure_file(${CMAKE_CURRENT_LIST_DIR}/make-msi.sh.in ${CMAKE_BINARY_DIR}/make-msi.sh @ONLY)

list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack_msi.cmake)
set(CPACK_DORVANEL_MAKE_MSI ${CMAKE_BINARY_DIR}/make-msi.sh)
set(CPACK_DORVANEL_MSI_FILES ${CMAKE_BINARY_DIR}/msi-files)
set(DORVANEL_MSI_FILE ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
set(DORVANEL_MSI_ZIP ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
