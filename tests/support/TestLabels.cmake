# Run by ctest once the tests that gtest_discover_tests found in the program
# labels_TARGET are known (see importation_test_labels in
# tests/CMakeLists.txt): gives labels_LABELS to the tests labels_TESTS names,
# and stops ctest on a name no test bears.
if(NOT DEFINED ${labels_TARGET}_TESTS)
  return()  # the program is not built: none of its tests runs
endif()
set(labels_found)
foreach(labels_test IN LISTS ${labels_TARGET}_TESTS)
  # A parameterised test's ctest name ends with its parameter, printed.
  string(REGEX REPLACE "  # GetParam\\(\\) = .*$" "" labels_name
                       "${labels_test}")
  foreach(labels_want IN LISTS labels_TESTS)
    string(FIND "${labels_name}" "${labels_want}/" labels_at)
    if(labels_name STREQUAL labels_want OR labels_at EQUAL 0)
      set_tests_properties("${labels_test}" PROPERTIES LABELS
                           "${labels_LABELS}")
      list(APPEND labels_found "${labels_want}")
    endif()
  endforeach()
endforeach()
foreach(labels_want IN LISTS labels_TESTS)
  list(FIND labels_found "${labels_want}" labels_at)
  if(labels_at EQUAL -1)
    message(FATAL_ERROR "${labels_DECLARED_IN} labels ${labels_want}, "
                        "which names no test of ${labels_TARGET} any longer: "
                        "name the test there as it is now called.")
  endif()
endforeach()
