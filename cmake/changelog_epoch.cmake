# dorvanel_changelog_epoch(CHANGELOG RESULT): RESULT is the date of the top
# entry of a Debian changelog in seconds since 1970-01-01 00:00 UTC (what
# dpkg-parsechangelog -STimestamp says), or empty when its trailer line,
# " -- Name <address>  Sun, 20 Dec 2026 00:00:00 +0000", has no such date.
function(dorvanel_changelog_epoch changelog result)
  file(STRINGS ${changelog} trailers REGEX "^ -- ")
  set(trailer "")
  if(trailers)
    list(GET trailers 0 trailer)
  endif()
  set(date_pattern "^ -- .*>  [A-Z][a-z][a-z], +([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
  if(NOT trailer MATCHES "${date_pattern}")
    set(${result} "" PARENT_SCOPE)
    return()
  endif()
  set(day ${CMAKE_MATCH_1})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    set(${result} "" PARENT_SCOPE)
    return()
  endif()
  set(year ${CMAKE_MATCH_3})
  # Each two-digit field with a 1 in front, so that a leading zero is harmless.
  math(EXPR seconds "(1${CMAKE_MATCH_4} - 100) * 3600 + (1${CMAKE_MATCH_5} - 100) * 60 + 1${CMAKE_MATCH_6} - 100")
  math(EXPR offset "${CMAKE_MATCH_7}((1${CMAKE_MATCH_8} - 100) * 3600 + (1${CMAKE_MATCH_9} - 100) * 60)")
  # Days since 1970-01-01 of a date of the Gregorian calendar, counted in
  # years that begin on 1 March, so that the leap day comes last.
  math(EXPR month "${month} + 1")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR epoch "(${era} * 146097 + ${day_of_era} - 719468) * 86400 + ${seconds} - (${offset})")
  set(${result} ${epoch} PARENT_SCOPE)
endfunction()

# Run as a script, it prints that date, so the scripts take the release's
# date from this one reading of the changelog:
#   cmake -DCHANGELOG=<file> -P cmake/changelog_epoch.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  dorvanel_changelog_epoch(${CHANGELOG} dorvanel_epoch)
  if(dorvanel_epoch STREQUAL "")
    message(FATAL_ERROR "${CHANGELOG}: no date in the top entry's trailer line")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${dorvanel_epoch})
endif()
