# The rules of how an output is written are stated in the README, the
# manual page and HACKING.md in the words src/output_plan.cpp gives each
# rule (the quoted words of the comment above it). Run with
# cmake -DSOURCE_DIR=<the source tree> -P tests/output_ways_stated.cmake
file(STRINGS ${SOURCE_DIR}/src/output_plan.cpp rule_lines REGEX "^  // \"[^\"]+\":")
list(LENGTH rule_lines rule_count)
if(rule_count LESS 5)
  message(FATAL_ERROR "src/output_plan.cpp: only ${rule_count} stated rules found")
endif()
set(failures 0)
foreach(document README.md man/dorvanel.1 HACKING.md)
  file(READ ${SOURCE_DIR}/${document} text)
  # Line breaks and the manual page's escaped hyphens are not part of the words.
  string(REPLACE "\\-" "-" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(TOLOWER "${text}" text)
  foreach(line IN LISTS rule_lines)
    string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
    string(TOLOWER "${CMAKE_MATCH_1}" words)
    string(FIND "${text}" "${words}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${document} does not state the rule \"${words}\"")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures EQUAL 0)
  message(STATUS "${rule_count} rules, each stated in the README, the manual page and HACKING.md")
endif()
