# The programs that making and testing the packages needs. Each is looked
# for once; the configure step then fails once, naming every missing program
# with the Debian package that brings it, rather than at the first of them.
# Included by packaging.cmake.

# dorvanel_need_tool(VARIABLE PROGRAM PACKAGE PURPOSE [find_program options]):
# find PROGRAM into the cache VARIABLE, or note it as missing, for PURPOSE,
# from Debian's PACKAGE.
function(dorvanel_need_tool variable program package purpose)
  find_program(${variable} ${program} ${ARGN})
  if(NOT ${variable})
    set_property(GLOBAL APPEND PROPERTY DORVANEL_MISSING_TOOLS "${program} (${package}): ${purpose}")
    set_property(GLOBAL APPEND PROPERTY DORVANEL_MISSING_PACKAGES ${package})
  endif()
endfunction()

# dorvanel_fail_on_missing_tools(): one message with every missing program.
function(dorvanel_fail_on_missing_tools)
  get_property(missing GLOBAL PROPERTY DORVANEL_MISSING_TOOLS)
  if(NOT missing)
    return()
  endif()
  get_property(packages GLOBAL PROPERTY DORVANEL_MISSING_PACKAGES)
  list(REMOVE_DUPLICATES packages)
  list(LENGTH missing count)
  list(JOIN missing "\n  " lines)
  list(JOIN packages " " names)
  message(FATAL_ERROR "The packages cannot be made and tested without these ${count} programs:\n"
    "  ${lines}\n"
    "Debian: apt-get install ${names}")
endfunction()
