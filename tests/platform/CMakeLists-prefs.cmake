# Preference store and stack trace tests. Included from tests/CMakeLists.txt;
# paths are taken from this file's folder, not the includer's.

if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
if(NOT TARGET SQLite::SQLite3)
  find_package(SQLite3 REQUIRED)
endif()
include(GoogleTest)

set(_prefs_test_dir ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(_prefs_repo_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)

# The other process of the two-process tests.
add_executable(prefs_probe ${_prefs_test_dir}/prefs_probe.cpp)
target_include_directories(prefs_probe PRIVATE ${_prefs_repo_root})
target_link_libraries(prefs_probe PRIVATE invertia_platform)

add_executable(prefs_tests
  ${_prefs_test_dir}/PrefsTest.cpp
  ${_prefs_test_dir}/StacktraceTest.cpp
)
target_include_directories(prefs_tests PRIVATE ${_prefs_repo_root})
# SQLite directly too: one test writes another program's database.
target_link_libraries(prefs_tests PRIVATE invertia_platform SQLite::SQLite3 GTest::gtest_main)
# The stack trace test reads file:line of its own frames.
target_compile_options(prefs_tests PRIVATE -g)
target_compile_definitions(prefs_tests PRIVATE PREFS_PROBE_PATH="$<TARGET_FILE:prefs_probe>")
add_dependencies(prefs_tests prefs_probe)

gtest_discover_tests(prefs_tests DISCOVERY_TIMEOUT 60)
