# The changelog's date, as the packages take it, is the one that
# dpkg-parsechangelog -STimestamp reads from the same trailer line: leap
# days, the turn of a century, time zones east and west, a day of one digit.
#   cmake -DDPKG_PARSECHANGELOG=<program> -DSCRATCH=<directory> -P changelog_epoch_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/changelog_epoch.cmake)

set(dates
  "Sun, 20 Dec 2026 00:00:00 +0000"
  "Thu, 01 Jan 1970 00:00:00 +0000"
  "Thu, 29 Feb 2024 23:59:59 +0530"
  "Tue, 29 Feb 2000 00:00:01 +0000"
  "Wed, 01 Mar 2000 12:34:56 -0800"
  "Sun, 28 Feb 2100 10:00:00 +0000"
  "Mon, 01 Mar 2100 10:00:00 -0130"
  "Sat, 31 Dec 2039 23:00:00 +1400"
  "Mon,  7 Jun 2027 08:09:07 +0200")
file(MAKE_DIRECTORY ${SCRATCH})
foreach(date IN LISTS dates)
  file(WRITE ${SCRATCH}/changelog
    "dorvanel (1.0.0) unstable; urgency=medium\n\n  * An entry.\n\n"
    " -- The Dorvanel authors <dorvanel@example.org>  ${date}\n")
  dorvanel_changelog_epoch(${SCRATCH}/changelog ours)
  execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${SCRATCH}/changelog -STimestamp
    OUTPUT_VARIABLE debians OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT ours STREQUAL debians)
    message(SEND_ERROR "${date}: ${ours}, dpkg-parsechangelog says ${debians}")
  endif()
endforeach()

# A trailer without a date gives no date, never a wrong one.
file(WRITE ${SCRATCH}/changelog "dorvanel (1.0.0) unstable; urgency=medium\n\n  * An entry.\n\n -- Nobody\n")
dorvanel_changelog_epoch(${SCRATCH}/changelog ours)
if(NOT ours STREQUAL "")
  message(SEND_ERROR "a trailer without a date gave ${ours}")
endif()
