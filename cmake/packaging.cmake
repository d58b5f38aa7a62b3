# What a user installs, and the release packages CPack makes of it:
# on Linux a Debian package and a tarball with the same tree (the program,
# its manual page, the copyright and the changelog), on Windows a zip with
# the program, a README for Windows users and the licence (with CR LF line
# ends). The
# version is the project's.

option(DORVANEL_PACKAGE_TESTS "Test the packages that cpack has made (run ctest after cpack)" OFF)
option(DORVANEL_PACKAGE_WINDOWS_ZIP "With the package tests, also make and test the Windows zip" OFF)
option(DORVANEL_PACKAGE_RPM "Also make an RPM (Linux, native builds; needs rpmbuild)" OFF)
option(DORVANEL_PACKAGE_MSI "Also make the Windows installer, an .msi (needs wixl, msibuild, faketime)" OFF)

set(DORVANEL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/packaging)
include(${CMAKE_CURRENT_LIST_DIR}/packaging_tools.cmake)

# The changelog records each release; a version without its entry is a
# release that nobody described.
if(DORVANEL_PACKAGE_TESTS)
  set(DORVANEL_CHANGELOG_SEVERITY FATAL_ERROR)
else()
  set(DORVANEL_CHANGELOG_SEVERITY WARNING)
endif()
file(STRINGS ${DORVANEL_PACKAGING_DIR}/changelog DORVANEL_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT DORVANEL_CHANGELOG_TOP MATCHES "^dorvanel \\(${PROJECT_VERSION}\\) ")
  message(${DORVANEL_CHANGELOG_SEVERITY}
    "cmake/packaging/changelog has no entry on top for version ${PROJECT_VERSION}")
endif()

# The same source gives the same packages: unless SOURCE_DATE_EPOCH is set
# when cpack runs, every time stamp in them is the date of the changelog's
# top entry, as Debian's own tools take it.
include(${CMAKE_CURRENT_LIST_DIR}/changelog_epoch.cmake)
dorvanel_changelog_epoch(${DORVANEL_PACKAGING_DIR}/changelog DORVANEL_CHANGELOG_EPOCH)
if(DORVANEL_CHANGELOG_EPOCH STREQUAL "")
  message(${DORVANEL_CHANGELOG_SEVERITY}
    "cmake/packaging/changelog: no date in the top entry's trailer line")
else()
  # cpack reads this file before it makes each package. The time stamp in a
  # Windows program's header is set from it too, when cpack strips it.
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackSourceDateEpoch.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
    "if(\"\$ENV{SOURCE_DATE_EPOCH}\" STREQUAL \"\")\n"
    "  set(ENV{SOURCE_DATE_EPOCH} ${DORVANEL_CHANGELOG_EPOCH})\n"
    "endif()\n")
endif()

if(WIN32)
  # A Windows user's tools expect CR LF: the zip's texts are converted by the
  # tool itself, the one just built, or, when cross-compiling, a build of it
  # for this machine.
  if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(DORVANEL_TEXT_TOOL ${CMAKE_BINARY_DIR}/host-tool/dorvanel${CMAKE_HOST_EXECUTABLE_SUFFIX})
    ExternalProject_Add(dorvanel_host_tool
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/host-tool
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DDORVANEL_BUILD_TESTS=OFF -DDORVANEL_BUILD_BENCHMARKS=OFF
      BUILD_BYPRODUCTS ${DORVANEL_TEXT_TOOL}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON)
    set(DORVANEL_TEXT_TOOL_DEPENDS dorvanel_host_tool ${DORVANEL_TEXT_TOOL})
  else()
    set(DORVANEL_TEXT_TOOL $<TARGET_FILE:dorvanel>)
    set(DORVANEL_TEXT_TOOL_DEPENDS dorvanel)
  endif()
  set(DORVANEL_WINDOWS_TEXTS)
  foreach(source_and_name "cmake/packaging/windows/README.txt README.txt" "LICENSE LICENSE.txt")
    separate_arguments(source_and_name)
    list(GET source_and_name 0 source)
    list(GET source_and_name 1 name)
    set(converted ${CMAKE_BINARY_DIR}/windows-texts/${name})
    add_custom_command(OUTPUT ${converted}
      COMMAND ${CMAKE_COMMAND} -DDORVANEL=${DORVANEL_TEXT_TOOL} -DINPUT=${PROJECT_SOURCE_DIR}/${source}
              -DOUTPUT=${converted} -P ${PROJECT_SOURCE_DIR}/cmake/convert_text.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/convert_text.cmake
              ${DORVANEL_TEXT_TOOL_DEPENDS}
      COMMENT "Converting ${source} to CR LF for the zip"
      VERBATIM)
    list(APPEND DORVANEL_WINDOWS_TEXTS ${converted})
  endforeach()
  add_custom_target(dorvanel_windows_texts ALL DEPENDS ${DORVANEL_WINDOWS_TEXTS})
  install(FILES ${DORVANEL_WINDOWS_TEXTS} DESTINATION .)
else()
  # The installed page names the project's version in its title line.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS man/dorvanel.1)
  file(READ man/dorvanel.1 DORVANEL_PAGE)
  string(REGEX REPLACE "(^|\n)(\\.TH [^\n]*\"Dorvanel )[^\"]*\"" "\\1\\2${PROJECT_VERSION}\""
    DORVANEL_PAGE "${DORVANEL_PAGE}")
  if(NOT DORVANEL_PAGE MATCHES "\\.TH [^\n]*\"Dorvanel ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "man/dorvanel.1 has no .TH line naming \"Dorvanel VERSION\"")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/dorvanel.1 "${DORVANEL_PAGE}")

  # Debian policy wants the page and the changelog compressed; -n keeps the
  # name and the time out, so the same sources give the same bytes.
  dorvanel_need_tool(DORVANEL_GZIP gzip gzip "compressing the manual page and the changelog")
  set(DORVANEL_COMPRESSED_DOCS)
  foreach(source ${CMAKE_CURRENT_BINARY_DIR}/dorvanel.1 ${DORVANEL_PACKAGING_DIR}/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${name}.gz
      COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${DORVANEL_GZIP}
              ${source} ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz
      DEPENDS ${source}
      VERBATIM)
    list(APPEND DORVANEL_COMPRESSED_DOCS ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  endforeach()
  add_custom_target(dorvanel_compressed_docs ALL DEPENDS ${DORVANEL_COMPRESSED_DOCS})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dorvanel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${DORVANEL_PACKAGING_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME dorvanel)
set(CPACK_PACKAGE_VENDOR "The Dorvanel authors")
set(CPACK_PACKAGE_CONTACT "The Dorvanel authors <dorvanel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert text files from LF to CR LF line ends")
# One paragraph, in lines short enough for a package manager's display.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Dorvanel copies a file and writes one CR in front of the first LF of every"
  "run of LFs, so that text with LF line ends gets CR LF line ends. Every other"
  "byte is copied unchanged, CRs already there included, so \"a\\n\\nb\\n\" becomes"
  "\"a\\r\\n\\nb\\r\\n\": the empty lines after the first of a run keep a bare LF."
  "The input file is never harmed, and the tool reports how many bytes it read"
  "and wrote. It takes the two paths as arguments or asks for them on the"
  "console."
  "Choose it to hand text written on Linux to programs that want CR LF line"
  "ends, when the bytes must follow this rule exactly. It is not a general"
  "line-end converter: it has no options, does not convert back, and converts"
  "a file with CR LF line ends again (each LF then gets a second CR).")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)
# Directories made for the package get these modes whatever the umask is.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(NOT CPACK_PACKAGE_DIRECTORY)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dorvanel-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
  set(DORVANEL_PACKAGES ZIP ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
  if(DORVANEL_PACKAGE_MSI)
    include(${CMAKE_CURRENT_LIST_DIR}/packaging_msi.cmake)
  endif()
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME dorvanel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  # Unpacked over /usr/local, the tarball must leave the directories it
  # does not own as they are: it keeps no entry for them.
  dorvanel_need_tool(DORVANEL_TAR tar tar "the tarball's own directory entries (GNU tar)")
  set(CPACK_DORVANEL_TAR ${DORVANEL_TAR})
  set(CPACK_DORVANEL_GZIP ${DORVANEL_GZIP})
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/tarball_own_entries.cmake)
  set(DORVANEL_TARBALL_FILE ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.tar.gz)
  set(DORVANEL_PACKAGES TGZ ${DORVANEL_TARBALL_FILE})
  # A Debian package takes its architecture and its dependencies from the
  # machine's own dpkg, so it is made for native builds only, and only where
  # its dependencies can be declared: a program linked to shared libraries
  # needs dpkg-shlibdeps (and file, with which CPack finds the programs).
  # The package workflow must make it; elsewhere it is left out, saying why.
  if(NOT CMAKE_CROSSCOMPILING)
    if(DORVANEL_PACKAGE_TESTS)
      dorvanel_need_tool(DORVANEL_DPKG dpkg dpkg "the .deb's architecture")
      dorvanel_need_tool(DORVANEL_DPKG_DEB dpkg-deb dpkg "making the .deb")
      if(NOT DORVANEL_STATIC_PROGRAM)
        dorvanel_need_tool(DORVANEL_DPKG_SHLIBDEPS dpkg-shlibdeps dpkg-dev "the .deb's Depends")
        dorvanel_need_tool(DORVANEL_FILE file file "the .deb's Depends (CPack finds the programs with it)")
      endif()
    else()
      find_program(DORVANEL_DPKG dpkg)
      find_program(DORVANEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
      find_program(DORVANEL_FILE file)
    endif()
    if(NOT DORVANEL_DPKG)
      message(STATUS "No .deb: dpkg is not installed")
    elseif(NOT DORVANEL_STATIC_PROGRAM AND NOT (DORVANEL_DPKG_SHLIBDEPS AND DORVANEL_FILE))
      message(STATUS "No .deb: its Depends need dpkg-shlibdeps and file (Debian: dpkg-dev file)")
    else()
      execute_process(COMMAND ${DORVANEL_DPKG} --print-architecture
        OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
      list(APPEND CPACK_GENERATOR DEB)
      set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
      set(CPACK_DEBIAN_PACKAGE_SECTION text)
      if(DORVANEL_STATIC_PROGRAM)
        # The program needs no shared library and no loader, so the package
        # depends on nothing: Package.DEB checks both.
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
      else()
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
      endif()
      list(APPEND DORVANEL_PACKAGES DEB
        ${CPACK_PACKAGE_DIRECTORY}/dorvanel_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
    endif()
  endif()
  if(DORVANEL_PACKAGE_RPM AND NOT CMAKE_CROSSCOMPILING)
    include(${CMAKE_CURRENT_LIST_DIR}/packaging_rpm.cmake)
  endif()
endif()
# A source package, should anyone make one, is the tree as committed.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/\\.git$" "/build/")
include(CPack)

if(DORVANEL_PACKAGE_TESTS)
  # Each package is unpacked into a fresh root in the build directory, its
  # program converts the sample and its manual page is rendered.
  enable_testing()
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    dorvanel_add_wine_fixture()
    dorvanel_need_tool(DORVANEL_WINE wine wine "running the zip's program")
    set(DORVANEL_PROGRAM_LINKAGE "")
  else()
    dorvanel_need_tool(DORVANEL_MAN man man-db "rendering the packages' manual page")
    dorvanel_need_tool(DORVANEL_READELF readelf binutils "what the program needs of the system")
    dorvanel_need_tool(DORVANEL_AR ar binutils "the .deb's members' dates")
    dorvanel_need_tool(DORVANEL_DPKG_PARSECHANGELOG dpkg-parsechangelog dpkg-dev "the changelog's date as Debian reads it")
    if(DORVANEL_STATIC_PROGRAM)
      set(DORVANEL_PROGRAM_LINKAGE static)
      dorvanel_need_tool(DORVANEL_UNSHARE unshare util-linux "the program in an empty root")
      dorvanel_need_tool(DORVANEL_CHROOT chroot coreutils "the program in an empty root")
    else()
      set(DORVANEL_PROGRAM_LINKAGE dynamic)
    endif()
  endif()
  set(DORVANEL_PACKAGE_NAMES)
  while(DORVANEL_PACKAGES)
    list(POP_FRONT DORVANEL_PACKAGES kind file)
    get_filename_component(name ${file} NAME)
    list(APPEND DORVANEL_PACKAGE_NAMES ${name})
    add_test(NAME Package.${kind}
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_package.sh
              ${kind} ${file} ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_COMMAND}
              "${CMAKE_CROSSCOMPILING_EMULATOR}")
    set_tests_properties(Package.${kind} PROPERTIES SKIP_RETURN_CODE 77
      ENVIRONMENT DORVANEL_PROGRAM_LINKAGE=${DORVANEL_PROGRAM_LINKAGE})
    if(WIN32 AND CMAKE_CROSSCOMPILING)
      set_tests_properties(Package.${kind} PROPERTIES FIXTURES_REQUIRED wine)
    endif()
  endwhile()
  if(DORVANEL_STATIC_PROGRAM AND NOT CMAKE_CROSSCOMPILING)
    dorvanel_need_tool(DORVANEL_MMDEBSTRAP mmdebstrap mmdebstrap "the .deb on Debian 11")
  endif()
  if(TEST Package.DEB AND DORVANEL_STATIC_PROGRAM)
    # One program for every distribution: the .deb installs with apt, and
    # converts, on Debian 11 (glibc 2.31).
    add_test(NAME Package.DebOnDebian11
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_old_debian.sh
              ${CPACK_PACKAGE_DIRECTORY}/dorvanel_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb
              ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} bullseye)
    set_tests_properties(Package.DebOnDebian11 PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  if(DORVANEL_MSI_FILE)
    dorvanel_need_tool(DORVANEL_MSIINFO msiinfo msitools "reading the installer's tables")
    # The installer under Wine: installed, on PATH, upgraded, not downgraded, removed.
    add_test(NAME Package.MSI
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_msi.sh
              ${DORVANEL_MSI_FILE} ${DORVANEL_MSI_ZIP}
              ${DORVANEL_MSI_README} ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_COMMAND}
              ${CMAKE_BINARY_DIR}/make-msi.sh ${CMAKE_CROSSCOMPILING_EMULATOR} ${CMAKE_RC_COMPILER})
    set_tests_properties(Package.MSI PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  if(TEST Package.RPM)
    # rpmlint with the project's settings: not one error or warning (-s
    # makes a warning an error). Its spelling dictionary, rpm database and
    # unpacked copy stay in the build directory.
    dorvanel_need_tool(DORVANEL_RPM rpm rpm "installing the RPM into a scratch root")
    dorvanel_need_tool(DORVANEL_RPMLINT rpmlint rpmlint "checking the RPM")
    add_test(NAME Package.RpmLint
      COMMAND sh -c "mkdir -p \"$3\" && HOME=\"$3\" XDG_CONFIG_HOME=\"$3/.config\" TMPDIR=\"$3\" exec \"$0\" -s -c \"$1\" \"$2\""
              ${DORVANEL_RPMLINT} ${DORVANEL_PACKAGING_DIR}/rpmlint.toml
              ${DORVANEL_RPM_FILE}
              ${CMAKE_BINARY_DIR}/package-tests/rpmlint)
  endif()
  if(DORVANEL_PACKAGE_WINDOWS_ZIP)
    # The Windows zip comes from its own cross build; its workflow makes it
    # in build/package-windows, tests it under Wine and leaves it beside
    # these packages. What it needs is named here, with the rest.
    dorvanel_need_tool(DORVANEL_MINGW_CXX x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64 "the Windows build")
    dorvanel_need_tool(DORVANEL_MINGW_WINDRES x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64 "the Windows program's version resource")
    dorvanel_need_tool(DORVANEL_WINE wine wine "running the zip's program and the installer")
    dorvanel_need_tool(DORVANEL_WINE64 wine64 wine64 "running 64-bit Windows programs" PATHS /usr/lib/wine)
    dorvanel_need_tool(DORVANEL_WIXL wixl wixl "making the installer")
    dorvanel_need_tool(DORVANEL_MSIBUILD msibuild msitools "making the installer")
    dorvanel_need_tool(DORVANEL_MSIINFO msiinfo msitools "reading the installer's tables")
    dorvanel_need_tool(DORVANEL_FAKETIME faketime faketime "dating the installer")
    add_test(NAME Package.WindowsZip
      COMMAND ${CMAKE_COMMAND} --workflow --preset package-windows
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT WIN32)
    # The packages made twice from this source, in two other directories,
    # are the same byte for byte; and the changelog's date is read as
    # Debian's tools read it.
    if(DORVANEL_PACKAGE_WINDOWS_ZIP)
      list(APPEND DORVANEL_PACKAGE_NAMES dorvanel-${PROJECT_VERSION}-windows-x86_64.zip
        dorvanel-${PROJECT_VERSION}-windows-x86_64.msi)
    endif()
    add_test(NAME Package.Reproducible
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_reproducible.sh
              ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND}
              ${DORVANEL_PACKAGE_NAMES})
    # ... unless SOURCE_DATE_EPOCH is set when cpack runs: then its date.
    # The Windows packages too, in the build their workflow made.
    set(DORVANEL_WINDOWS_PACKAGE_BUILD "")
    if(DORVANEL_PACKAGE_WINDOWS_ZIP)
      set(DORVANEL_WINDOWS_PACKAGE_BUILD ${CMAKE_CURRENT_SOURCE_DIR}/build/package-windows)
    endif()
    add_test(NAME Package.SourceDateEpochTakesPrecedence
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_source_date_epoch.sh
              ${CMAKE_BINARY_DIR} ${CMAKE_CPACK_COMMAND} ${DORVANEL_PACKAGING_DIR}/changelog
              ${DORVANEL_WINDOWS_PACKAGE_BUILD})
    if(DORVANEL_PACKAGE_WINDOWS_ZIP)
      set_tests_properties(Package.SourceDateEpochTakesPrecedence PROPERTIES DEPENDS Package.WindowsZip)
    endif()
    # Configured where nothing can be found, the preset names every
    # missing program at once.
    add_test(NAME Package.MissingToolsNamedAtOnce
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_missing_tools.sh
              ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_COMMAND} ${CMAKE_MAKE_PROGRAM}
              ${CMAKE_CXX_COMPILER})
    if(TEST Package.DEB)
      # The comparisons the Debian source package's check makes between two
      # builds: a plain build with other tools than the clean room's is
      # listed, not compared; with the same tools, another .deb fails.
      add_test(NAME Package.DebianBuildComparisons
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_debian_comparisons.sh
                ${CMAKE_BINARY_DIR})
    endif()
    if(TEST Package.DEB AND TEST Package.TGZ AND DORVANEL_STATIC_PROGRAM)
      # The package-linux preset makes the same .deb and tarball with the
      # build tools alone.
      add_test(NAME Package.LinuxPresetNeedsBuildToolsAlone
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_linux_preset.sh
                ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND}
                ${CPACK_PACKAGE_DIRECTORY}/dorvanel_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb
                ${DORVANEL_TARBALL_FILE})
    endif()
    # The README's install from a build tree and its removal, in a scratch prefix.
    add_test(NAME Package.SourceInstallRemoved
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check_source_install.sh
              ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_COMMAND})
    add_test(NAME Package.ChangelogDate
      COMMAND ${CMAKE_COMMAND} -DDPKG_PARSECHANGELOG=${DORVANEL_DPKG_PARSECHANGELOG}
              -DSCRATCH=${CMAKE_BINARY_DIR}/changelog-date
              -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/changelog_epoch_test.cmake)
  endif()
endif()
dorvanel_fail_on_missing_tools()
