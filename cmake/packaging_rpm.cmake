# The RPM, for Fedora, openSUSE, RHEL and their kin: the tree of the Debian
# package, made by CPack's RPM generator with rpmbuild (Debian: rpm).
# Included by packaging.cmake, before include(CPack).

dorvanel_need_tool(DORVANEL_RPMBUILD rpmbuild rpm "making the RPM (DORVANEL_PACKAGE_RPM)")
list(APPEND CPACK_GENERATOR RPM)

# dorvanel-1.0.0-1.x86_64.rpm: rpmbuild's own name for it.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
# RPM's summary begins with a capital; the description is the Debian package's.
set(CPACK_RPM_PACKAGE_SUMMARY "Convert text files from LF to CR LF line ends")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The files have one place (the man pages where man looks for them); CPack
# would make the package relocatable otherwise.
set(CPACK_PACKAGE_RELOCATABLE OFF)
# The manual's directories belong to the system (Fedora's filesystem
# package); the package owns its files and its own doc directory only.
list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
# A static program needs nothing of the system, but rpmbuild's automatic
# requirements still ask for the loader's hash style (rtld(GNU_HASH)), which
# a root without glibc does not provide; a dynamic one keeps them.
if(DORVANEL_STATIC_PROGRAM)
  set(CPACK_RPM_PACKAGE_AUTOREQ no)
endif()
set(CPACK_RPM_USER_FILELIST "%license /usr/${CMAKE_INSTALL_DOCDIR}/copyright")

# rpmbuild's settings. It opens an rpm database, which Debian's rpm keeps in
# ~/.rpmdb: this one stays in the build directory. The same source gives the
# same bytes: the build time is SOURCE_DATE_EPOCH (the changelog's date, see
# packaging.cmake), no file is newer than it, and the build host is no
# machine's name. No build-id links: they point at a debug package that is
# not made.
string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
  "%define _dbpath %{_topdir}/rpmdb"
  "%define packager ${CPACK_PACKAGE_CONTACT}"
  "%define use_source_date_epoch_as_buildtime 1"
  "%define clamp_mtime_to_source_date_epoch 1"
  "%define _buildhost reproducible"
  "%define _build_id_links none")

# The changelog's entries, newest first, in RPM's form:
#   * Sun Dec 20 2026 Name <address> - 1.0.0-1
#   - First release: ...
file(READ ${DORVANEL_PACKAGING_DIR}/changelog dorvanel_changelog)
string(ASCII 1 dorvanel_semicolon)  # kept out of CMake's list splitting
string(REPLACE ";" "${dorvanel_semicolon}" dorvanel_changelog "${dorvanel_changelog}")
string(REPLACE "\n" ";" dorvanel_changelog "${dorvanel_changelog}")
set(dorvanel_rpm_changelog "")
set(dorvanel_items "")
foreach(line IN LISTS dorvanel_changelog)
  if(line MATCHES "^dorvanel \\(([^)]+)\\) ")
    set(dorvanel_entry_version ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  \\* (.*)$")
    string(APPEND dorvanel_items "- ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^    (.*)$")
    string(APPEND dorvanel_items "  ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^ -- (.+>)  ([A-Z][a-z][a-z]), +([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    string(APPEND dorvanel_rpm_changelog
      "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1}"
      " - ${dorvanel_entry_version}-${CPACK_RPM_PACKAGE_RELEASE}\n${dorvanel_items}\n")
    set(dorvanel_items "")
  endif()
endforeach()
string(REPLACE "${dorvanel_semicolon}" ";" dorvanel_rpm_changelog "${dorvanel_rpm_changelog}")
string(STRIP "${dorvanel_rpm_changelog}" dorvanel_rpm_changelog)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/rpm-changelog)
file(WRITE ${CPACK_RPM_CHANGELOG_FILE} "${dorvanel_rpm_changelog}\n")

set(DORVANEL_RPM_FILE
  ${CPACK_PACKAGE_DIRECTORY}/dorvanel-${PROJECT_VERSION}-${CPACK_RPM_PACKAGE_RELEASE}.${CMAKE_SYSTEM_PROCESSOR}.rpm)
list(APPEND DORVANEL_PACKAGES RPM ${DORVANEL_RPM_FILE})
