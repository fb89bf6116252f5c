# velkor_test_suites(TARGET PROPERTIES...): registers each test suite of a
# GoogleTest binary with ctest as one test, "Suite@binary", its cases run in
# one process. The sanitizer build does so: there a process costs ten
# times its normal start (the sanitizers' set-up and leak check at exit),
# and a suite's shared set-up (a database server, examinations to export)
# runs once rather than once per case. The suites are listed when ctest
# starts, so new tests need no step of their own.
function(velkor_test_suites target)
  set(properties "")
  foreach(item IN LISTS ARGN)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(exe [==[$<TARGET_FILE:${target}>]==])
if(EXISTS \"\${exe}\")
  execute_process(COMMAND \"\${exe}\" --gtest_list_tests OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status TIMEOUT 60)
else()
  set(status \"not built\")
endif()
if(NOT status EQUAL 0)
  add_test([==[${target}_NOT_LISTED]==] [==[${target}_NOT_LISTED]==])
else()
  string(REPLACE \"\\n\" \";\" lines \"\${listing}\")
  foreach(line IN LISTS lines)
    if(line MATCHES \"^([A-Za-z_][A-Za-z0-9_/]*)\\\\.\")
      add_test(\"\${CMAKE_MATCH_1}@${target}\" \"\${exe}\" \"--gtest_filter=\${CMAKE_MATCH_1}.*\")
      set_tests_properties(\"\${CMAKE_MATCH_1}@${target}\" PROPERTIES
                           WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]${properties})
    elseif(NOT line MATCHES \"^( |Running main\\\\(\\\\) from |\\$)\")
      # A suite this does not read would not run: fail in its place.
      string(MD5 key \"\${line}\")
      add_test(\"${target}_UNREAD_\${key}\" [==[${target}_UNREAD_SUITE]==] \"\${line}\")
    endif()
  endforeach()
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
