# The two ways this tree makes a program: a tool, and a binary of unit tests.

# add_tool(name SOURCES ... MANUAL page): the tool's code as name_core (so
# that its tests and the benchmarks link it), its main.cc as the program,
# and where both are installed.
function(add_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 tool "" "MANUAL" "SOURCES")
  add_library(${name}_core STATIC ${tool_SOURCES})
  target_link_libraries(${name}_core PUBLIC console)
  target_include_directories(${name}_core PRIVATE ${PROJECT_BINARY_DIR}/generated)

  add_executable(${name} main.cc)
  target_link_libraries(${name} PRIVATE ${name}_core)
  if(WIN32)
    install(TARGETS ${name} RUNTIME DESTINATION .)  # at the top of the zip, beside the README
  else()
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(tool_MANUAL)
      install(FILES ${tool_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endif()
endfunction()

# add_unit_tests(name SOURCES ... LIBRARIES ... [SLOW pattern]): one test
# binary, its tests known to CTest one by one. Tests whose names match the
# SLOW pattern are labelled slow, so that `ctest -LE slow` leaves them out.
function(add_unit_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 unit "" "SLOW" "SOURCES;LIBRARIES")
  add_executable(${name} ${unit_SOURCES})
  target_link_libraries(${name} PRIVATE ${unit_LIBRARIES} test_support GTest::gmock GTest::gtest_main)
  if(EMSCRIPTEN)
    # Under node, on the real file system; long double printed exactly for
    # the references the extended tests compare with.
    target_link_options(${name} PRIVATE -sNODERAWFS=1 -sPRINTF_LONG_DOUBLE=1 -sALLOW_MEMORY_GROWTH=1
      -sEXIT_RUNTIME=1 -sENVIRONMENT=node)
  endif()
  if(unit_SLOW)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${unit_SLOW}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${unit_SLOW}" PROPERTIES LABELS slow)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
