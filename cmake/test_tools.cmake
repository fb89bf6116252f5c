# The command-line tools the tests read our files with, linked straight to
# their programs in build/test-tools/, which every test finds first on its
# PATH. A version manager's shim (pyenv's python3) or Debian's psql wrapper
# spends many times the run of the tool itself choosing a version, at every
# call; the version used stays the one the shim or wrapper picks today.
set(VELKOR_TEST_TOOLS_DIR ${CMAKE_BINARY_DIR}/test-tools)
file(REMOVE_RECURSE ${VELKOR_TEST_TOOLS_DIR})
file(MAKE_DIRECTORY ${VELKOR_TEST_TOOLS_DIR})

function(velkor_link_test_tool name program)
  if(program AND EXISTS "${program}" AND NOT IS_DIRECTORY "${program}")
    file(CREATE_LINK "${program}" ${VELKOR_TEST_TOOLS_DIR}/${name} SYMBOLIC)
  endif()
endfunction()

find_program(velkor_python3 python3)
if(velkor_python3)
  execute_process(COMMAND ${velkor_python3} -c "import sys; print(sys.executable)"
                  OUTPUT_VARIABLE velkor_python3_program OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE velkor_python3_status ERROR_QUIET)
  if(velkor_python3_status EQUAL 0)
    velkor_link_test_tool(python3 "${velkor_python3_program}")
  endif()
endif()

find_program(velkor_pg_config pg_config)
if(velkor_pg_config)
  execute_process(COMMAND ${velkor_pg_config} --bindir
                  OUTPUT_VARIABLE velkor_pg_bindir OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE velkor_pg_status ERROR_QUIET)
  if(velkor_pg_status EQUAL 0)
    velkor_link_test_tool(psql "${velkor_pg_bindir}/psql")
  endif()
endif()
