# The tests of a program that drop and make the database's one
# administration procedure also hold the transport tests' lock
# xdqext_administration, beside xdqext. The discovered tests' properties
# take one lock only, so a script that CTest includes after the discovery
# sets both on every test the program lists.
function(migration_hold_procedure_lock target)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_procedure_lock.cmake")
  file(WRITE "${script}"
       "foreach(test IN LISTS ${target}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK \"xdqext;xdqext_administration\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
