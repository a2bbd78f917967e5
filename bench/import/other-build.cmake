# Builds bench_import_once against another tree of this program, an older
# commit for instance, without touching that tree: given to its configure
# as -DCMAKE_PROJECT_INCLUDE=<this file> (compare-builds.sh says how).
include_guard(GLOBAL)
set(BENCH_IMPORT_ONCE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(bench_import_once_add)
  set(dir ${BENCH_IMPORT_ONCE_DIR})
  add_library(importation_bench_data STATIC ${dir}/BenchData.cpp)
  target_include_directories(importation_bench_data PUBLIC ${dir})
  target_link_libraries(importation_bench_data PUBLIC importation_testdb
    importation_database)
  # An older tree has no command-line library of its own: this tree's.
  if(NOT TARGET importation_command_line)
    set(command_line ${dir}/../../tools/commandline)
    add_library(importation_command_line STATIC
      ${command_line}/CommandLine.cpp)
    target_include_directories(importation_command_line PUBLIC
      ${command_line})
    target_link_libraries(importation_command_line PUBLIC Qt6::Core)
  endif()
  add_executable(bench_import_once ${dir}/ImportOnce.cpp)
  target_link_libraries(bench_import_once PRIVATE importation_window
    importation_bench_data importation_command_line)
  # A tree whose reporting means still have confirm() in place of question().
  file(STRINGS ${CMAKE_SOURCE_DIR}/src/core/ReportingMeans.h confirm
    REGEX "virtual bool confirm")
  if(confirm)
    target_compile_definitions(bench_import_once PRIVATE
      BENCH_CONFIRM_INTERFACE)
  endif()
endfunction()

# Once the tree's own targets exist.
cmake_language(DEFER CALL bench_import_once_add)
