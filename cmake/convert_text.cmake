# Gives a text file CR LF line ends with the tool itself, for the Windows zip:
#   cmake -DDORVANEL=<tool> -DINPUT=<text> -DOUTPUT=<converted> -P convert_text.cmake
# The tool runs in the output's directory on a copy of the text with a bare
# name, so that no path it is given can be too long or be completed
# elsewhere; the result is renamed into place only when the run succeeded.
foreach(variable DORVANEL INPUT OUTPUT)
  if(NOT ${variable})
    message(FATAL_ERROR "convert_text.cmake needs -D${variable}=...")
  endif()
endforeach()

get_filename_component(directory ${OUTPUT} DIRECTORY)
get_filename_component(name ${OUTPUT} NAME)
file(MAKE_DIRECTORY ${directory})
file(COPY_FILE ${INPUT} ${directory}/${name}.lf)
file(REMOVE ${directory}/${name}.crlf)
execute_process(COMMAND ${DORVANEL} ${name}.lf ${name}.crlf
  WORKING_DIRECTORY ${directory}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE said
  ERROR_VARIABLE said)
file(REMOVE ${directory}/${name}.lf)
if(NOT status STREQUAL "0")
  file(REMOVE ${directory}/${name}.crlf)
  message(FATAL_ERROR "${DORVANEL} ${name}.lf ${name}.crlf in ${directory} failed (${status}):\n${said}")
endif()
file(RENAME ${directory}/${name}.crlf ${OUTPUT})
