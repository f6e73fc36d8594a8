# cmake -DFLEX=<flex> -DIN=<rules> -DOUT=<source> [-DEXTERN=<routine>,...] -P flex.cmake
# Generates a scanner. Any message of flex (a rule that can never match, a
# reachable default rule) fails the build. flex makes yy_init_buffer and
# yy_load_buffer_state static; a scanner whose interface has them as
# functions of its own names them in EXTERN, and their declaration and
# definition lose the "static".
execute_process(COMMAND ${FLEX} -o ${OUT}.flex ${IN} RESULT_VARIABLE rc ERROR_VARIABLE messages)
if(NOT rc EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "flex ${IN}: ${rc}\n${messages}")
endif()
file(READ ${OUT}.flex text)
string(REPLACE "," ";" EXTERN "${EXTERN}")
foreach(routine IN LISTS EXTERN)
  string(REGEX MATCHALL "static void ${routine}[ (]" found "${text}")
  list(LENGTH found count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "flex.cmake: expected 2 static ${routine} in ${OUT}.flex, found ${count}")
  endif()
  string(REGEX REPLACE "static void ${routine}([ (])" "void ${routine}\\1" text "${text}")
endforeach()
file(WRITE ${OUT} "${text}")
file(REMOVE ${OUT}.flex)
