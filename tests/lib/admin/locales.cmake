# cmake -DOUT=<folder> -P locales.cmake: compiles a Turkish UTF-8 and a
# Latin-1 locale into OUT. A locale that cannot be compiled is left out.
file(MAKE_DIRECTORY ${OUT})
foreach(spec "tr_TR UTF-8 tr_TR.UTF-8" "en_US ISO-8859-1 en_US.ISO-8859-1")
  separate_arguments(parts UNIX_COMMAND "${spec}")
  list(GET parts 0 source)
  list(GET parts 1 charmap)
  list(GET parts 2 name)
  execute_process(COMMAND localedef -c -i ${source} -f ${charmap} ${OUT}/${name}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(STATUS "locale ${name} not compiled (${rc})")
  endif()
endforeach()
file(TOUCH ${OUT}/stamp)
