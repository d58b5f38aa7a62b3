# Makes the Windows installer from the files the zip holds:
#   cmake -DWXS=<dorvanel.wxs> -DFILES=<dir> -DREADME=<name in dir> -DVERSION=x.y.z
#         -DEPOCH=<seconds> -DOUTPUT=<file.msi> -DWIXL=... -DMSIBUILD=... -DFAKETIME=...
#         -DWINDRES=... -P make_msi.cmake
# (cpack runs it through cpack_msi.cmake; the installer test runs it for a
# newer version). The same inputs give the same bytes: the files' times and
# every date in the database are EPOCH, and the product and package codes
# are derived from the version and the files, not drawn at random. wixl
# writes the tables of the .wxs; msibuild then adds what wixl has no element
# for: the system PATH entry, its actions, the program's file version.
foreach(variable WXS FILES README VERSION EPOCH OUTPUT WIXL MSIBUILD FAKETIME WINDRES)
  if("${${variable}}" STREQUAL "")
    message(FATAL_ERROR "make_msi.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "make_msi.cmake: VERSION '${VERSION}' is not x.y.z")
endif()

# Fixed forever: with the name of what they stand for, it gives each code.
set(namespace C9490E27-0208-4FD3-8F7B-A0771E4AB116)

get_filename_component(output_dir ${OUTPUT} DIRECTORY)
get_filename_component(output_name ${OUTPUT} NAME)
set(work ${output_dir}/${output_name}.work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/files)

# The cabinet records each file's time: the copies carry EPOCH.
set(files dorvanel.exe ${README} LICENSE.txt)
set(contents "${VERSION}")
foreach(name IN LISTS files)
  file(COPY_FILE ${FILES}/${name} ${work}/files/${name})
  execute_process(COMMAND touch -d @${EPOCH} ${work}/files/${name} COMMAND_ERROR_IS_FATAL ANY)
  file(SHA256 ${FILES}/${name} digest)
  string(APPEND contents " ${name} ${digest}")
endforeach()
file(SHA256 ${WXS} digest)
string(APPEND contents " wxs ${digest}")

# A new ProductCode for every version makes each one a major upgrade of the
# last; the package code names these very bytes.
string(UUID product_code NAMESPACE ${namespace} NAME "product ${VERSION}" TYPE SHA1 UPPER)
string(UUID package_code NAMESPACE ${namespace} NAME "package ${contents}" TYPE SHA1 UPPER)

# The file version Windows Installer compares is the program's own, read
# from its version resource.
execute_process(COMMAND ${WINDRES} -i ${work}/files/dorvanel.exe -O rc
  OUTPUT_VARIABLE resources COMMAND_ERROR_IS_FATAL ANY)
if(NOT resources MATCHES "FILEVERSION ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)")
  message(FATAL_ERROR "dorvanel.exe has no version resource")
endif()
set(file_version ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4})
if(NOT resources MATCHES "LANGUAGE ([0-9]+), ([0-9]+)")
  message(FATAL_ERROR "dorvanel.exe's version resource has no language")
endif()
math(EXPR file_language "${CMAKE_MATCH_2} * 1024 + ${CMAKE_MATCH_1}")

# wixl and msibuild stamp the database with the clock: it stands still at EPOCH.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
string(TIMESTAMP moment "%Y-%m-%d %H:%M:%S" UTC)
set(at_epoch ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f "${moment}")

execute_process(COMMAND ${at_epoch} ${WIXL} -a x64
    -D Version=${VERSION} -D ProductCode=${product_code} -D SourceDir=files -D Readme=${README}
    -o dorvanel.msi ${WXS}
  WORKING_DIRECTORY ${work}  # wixl takes sources by relative paths only
  COMMAND_ERROR_IS_FATAL ANY)

# The folder goes at the end of the system PATH on install and comes out of
# it on removal ("=-*": set, remove on uninstall, system-wide; "[~];":
# appended to what is there).
execute_process(COMMAND ${at_epoch} ${MSIBUILD} ${work}/dorvanel.msi
    -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
    -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PATH', '=-*PATH', '[~];[INSTALLFOLDER]', 'Program')"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
    -q "UPDATE `File` SET `Version` = '${file_version}', `Language` = '${file_language}' WHERE `File` = 'dorvanel.exe'"
    # The summary last: msibuild takes -s's optional fields up to the end.
    -s "Dorvanel ${VERSION}" "The Dorvanel authors" "x64;1033" "{${package_code}}"
  COMMAND_ERROR_IS_FATAL ANY)

file(RENAME ${work}/dorvanel.msi ${OUTPUT})
file(REMOVE_RECURSE ${work})
