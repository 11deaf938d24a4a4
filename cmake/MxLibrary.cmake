# mx_library(<name> [DEPS <targets...>])
# One static library per source folder; sources are the folder's own .cpp/.h files.
function(mx_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# mx_discover_tests(<test target> [gtest_discover_tests options...])
# Lists a test program's tests when ctest runs. On a machine busy with other work a test program's start alone may
# take longer than the module's five seconds, and a listing that gives up leaves the whole program unrun.
function(mx_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 600 ${ARGN})
endfunction()

# mx_test(<name> [DEPS <targets...>])
# One test program per test folder, discovered by ctest when the tests run.
function(mx_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE mx_testsupport ${ARG_DEPS})
  mx_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

# mx_fake_library(<name> SOURCES <files...> [FOR <test targets...>])
# A small shared library (lib<name>.so) standing in for a vendor's library in tests of its binding. Each test
# target named after FOR is built after it; its tests find the library with mx::test::FakeLibPath("<name>").
function(mx_fake_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;FOR" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fakelibs
    C_VISIBILITY_PRESET default
    CXX_VISIBILITY_PRESET default)
  foreach(t ${ARG_FOR})
    add_dependencies(${t} ${name})
  endforeach()
endfunction()
