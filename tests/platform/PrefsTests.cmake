# Preference store and stack trace tests: the core library alone. Included from tests/CMakeLists.txt;
# paths are taken from this file's folder, not the includer's.


set(_prefs_test_dir ${CMAKE_CURRENT_LIST_DIR})

# The other process of the two-process tests.
add_executable(prefs_probe ${_prefs_test_dir}/prefs_probe.cpp)
target_link_libraries(prefs_probe PRIVATE invertia_core SQLite::SQLite3)

add_executable(prefs_tests
  ${_prefs_test_dir}/PrefsTest.cpp
  ${_prefs_test_dir}/StacktraceTest.cpp
  ${_prefs_test_dir}/PrefsHostileTest.cpp
)
# SQLite directly too: one test writes another program's database.
target_link_libraries(prefs_tests PRIVATE invertia_core SQLite::SQLite3 GTest::gtest_main)
# The stack trace test reads file:line of its own frames.
target_compile_options(prefs_tests PRIVATE -g)
target_compile_definitions(prefs_tests PRIVATE PREFS_PROBE_PATH="$<TARGET_FILE:prefs_probe>")
add_dependencies(prefs_tests prefs_probe)

gtest_discover_tests(prefs_tests DISCOVERY_TIMEOUT 60)

# The game-level store tests (a locked store, a second game) use the probe as the other process.
if(TARGET platform_tests)
  target_compile_definitions(platform_tests PRIVATE PREFS_PROBE_PATH="$<TARGET_FILE:prefs_probe>")
  add_dependencies(platform_tests prefs_probe)
endif()
