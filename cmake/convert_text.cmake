# Gives a text file CR LF line ends with the tool itself, for the Windows zip:
#   cmake -DDORVANEL=<tool> -DINPUT=<text> -DOUTPUT=<converted> -P convert_text.cmake
# By the tool's rule an empty line that follows another keeps a bare LF (its
# LF is not the first of its run); a text for Windows wants CR LF on every
# line, so the tool converts the text one line at a time, where every LF is
# the first of its run, and the converted lines are joined in order.
# The tool runs in a directory beside the output on files with bare names,
# so that no path it is given can be too long or be completed elsewhere; the
# result is renamed into place only when every run succeeded.
foreach(variable DORVANEL INPUT OUTPUT)
  if(NOT ${variable})
    message(FATAL_ERROR "convert_text.cmake needs -D${variable}=...")
  endif()
endforeach()

# Its scratch directory lies beside OUTPUT: a relative OUTPUT would put it,
# and the removals of it below, at the root of the file system.
if(NOT IS_ABSOLUTE "${OUTPUT}")
  message(FATAL_ERROR "convert_text.cmake needs an absolute OUTPUT, not '${OUTPUT}'")
endif()

get_filename_component(directory ${OUTPUT} DIRECTORY)
get_filename_component(name ${OUTPUT} NAME)
set(lines_directory ${directory}/${name}.lines)
file(REMOVE_RECURSE ${lines_directory})
file(MAKE_DIRECTORY ${lines_directory})
file(REMOVE ${directory}/${name}.crlf)

# file(READ) drops CRs, which a text with LF line ends has none of.
file(READ ${INPUT} text)
set(converted_lines)
set(number 0)
while(NOT text STREQUAL "")
  math(EXPR number "${number} + 1")
  string(FIND "${text}" "\n" end)
  if(end EQUAL -1)
    set(line "${text}")
    set(text "")
  else()
    math(EXPR length "${end} + 1")
    string(SUBSTRING "${text}" 0 ${length} line)
    string(SUBSTRING "${text}" ${length} -1 text)
  endif()
  file(WRITE ${lines_directory}/${number}.lf "${line}")
  execute_process(COMMAND ${DORVANEL} ${number}.lf ${number}.crlf
    WORKING_DIRECTORY ${lines_directory}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE said
    ERROR_VARIABLE said)
  if(NOT status STREQUAL "0")
    file(REMOVE_RECURSE ${lines_directory})
    message(FATAL_ERROR "${DORVANEL} ${number}.lf ${number}.crlf (line ${number} of ${INPUT}) failed (${status}):\n${said}")
  endif()
  list(APPEND converted_lines ${number}.crlf)
endwhile()
file(WRITE ${directory}/${name}.crlf "")
set(status 0)
if(converted_lines)
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${converted_lines}
    WORKING_DIRECTORY ${lines_directory}
    OUTPUT_FILE ${directory}/${name}.crlf
    RESULT_VARIABLE status)
endif()
file(REMOVE_RECURSE ${lines_directory})
if(NOT status STREQUAL "0")
  file(REMOVE ${directory}/${name}.crlf)
  message(FATAL_ERROR "joining the converted lines of ${INPUT} failed (${status})")
endif()
file(RENAME ${directory}/${name}.crlf ${OUTPUT})
