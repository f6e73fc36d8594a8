# cmake -DFLEX=<flex> -DIN=<rules> -DOUT=<source> -P ccflex.cmake
# Generates the scanner. Any message of flex (a rule that can never match, a
# reachable default rule) fails the build. flex makes cc_init_buffer and
# cc_load_buffer_state static; the scanner's interface has them as
# functions of its own, so their definitions lose the "static".
execute_process(COMMAND ${FLEX} -o ${OUT}.flex ${IN} RESULT_VARIABLE rc ERROR_VARIABLE messages)
if(NOT rc EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "flex ${IN}: ${rc}\n${messages}")
endif()
file(READ ${OUT}.flex text)
set(pattern "static void (yy_init_buffer|yy_load_buffer_state)")
string(REGEX MATCHALL "${pattern}" found "${text}")
list(LENGTH found count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "ccflex.cmake: expected 4 static buffer routines in ${OUT}.flex, found ${count}")
endif()
string(REGEX REPLACE "${pattern}" "void \\1" text "${text}")
file(WRITE ${OUT} "${text}")
file(REMOVE ${OUT}.flex)
