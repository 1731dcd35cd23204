# The two ways this tree makes a program: a tool, and a binary of unit tests.

# add_tool(name DESCRIPTION text SOURCES ... MANUALS page...): the tool's
# code as name_core (so that its tests and the benchmarks link it), its
# main.cc as the program (on Windows with a version resource that carries
# the description), its manual pages, and where they are installed.
function(add_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 tool "" "DESCRIPTION" "SOURCES;MANUALS")
  add_library(${name}_core STATIC ${tool_SOURCES})
  target_link_libraries(${name}_core PUBLIC console)
  target_include_directories(${name}_core PRIVATE ${PROJECT_BINARY_DIR}/generated)

  add_executable(${name} main.cc)
  target_link_libraries(${name} PRIVATE ${name}_core)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT SANITIZE AND NOT FUZZ)
    # The C++ run-time in the program: the few pieces of it that a tool
    # uses cost less than binding all of the shared one at every start,
    # which is a good part of a short run (the tests link it as usual).
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  if(WIN32)
    install(TARGETS ${name} RUNTIME DESTINATION .)  # at the top of the zip, beside the README
    set(TOOL_NAME ${name})
    set(TOOL_DESCRIPTION ${tool_DESCRIPTION})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/version.rc @ONLY)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
  else()
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    foreach(page IN LISTS tool_MANUALS)
      add_manual_page(${page})
    endforeach()
  endif()
endfunction()

# add_manual_page(page): a page NAME.1 in English, NAME.LANG.1 in another
# language, installed compressed under share/man/man1 or
# share/man/LANG/man1.
function(add_manual_page page)
  # Its title line names this release, so that a new version cannot go out
  # with the old pages.
  file(STRINGS ${page} title REGEX "^\\.TH ")
  if(NOT title MATCHES " \"drivetools ${PROJECT_VERSION}\" ")
    message(FATAL_ERROR "${page}: its title line (${title}) does not name drivetools ${PROJECT_VERSION}")
  endif()
  if(page MATCHES "^([^.]+)\\.([a-z][a-z])\\.1$")
    install_compressed(${CMAKE_CURRENT_SOURCE_DIR}/${page} ${CMAKE_INSTALL_MANDIR}/${CMAKE_MATCH_2}/man1 ${CMAKE_MATCH_1}.1)
  else()
    install_compressed(${CMAKE_CURRENT_SOURCE_DIR}/${page} ${CMAKE_INSTALL_MANDIR}/man1 ${page})
  endif()
endfunction()

# install_compressed(file destination name): the file compressed as Debian
# wants its pages and changelogs (gzip -9n: no name, no time, so that the
# same file gives the same bytes) and installed as destination/name.gz.
function(install_compressed file destination name)
  set(folder ${PROJECT_BINARY_DIR}/compressed/${destination})
  add_custom_command(OUTPUT ${folder}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${folder}/${name}
    COMMAND gzip -9nf ${folder}/${name}
    DEPENDS ${file} VERBATIM)
  string(MAKE_C_IDENTIFIER "${destination}/${name}" target)
  add_custom_target(compressed_${target} ALL DEPENDS ${folder}/${name}.gz)
  install(FILES ${folder}/${name}.gz DESTINATION ${destination})
endfunction()

# add_unit_tests(name SOURCES ... LIBRARIES ... [SLOW pattern]): one test
# binary, its tests known to CTest one by one (under an emulator, the
# binary as one test). Tests whose names match the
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
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # Under an emulator (node, wine, qemu) one start costs more than most
    # tests: the binary runs once, its own report naming a test that fails.
    if(unit_SLOW)
      add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${unit_SLOW})
      add_test(NAME ${name}_slow COMMAND ${name} --gtest_filter=${unit_SLOW})
      set_tests_properties(${name}_slow PROPERTIES LABELS slow)
      set(runs ${name} ${name}_slow)
    else()
      add_test(NAME ${name} COMMAND ${name})
      set(runs ${name})
    endif()
    # A run that ends before GoogleTest's summary (a test that ends the
    # process) fails, whatever its exit code.
    set_tests_properties(${runs} PROPERTIES PASS_REGULAR_EXPRESSION "\\[  PASSED  \\]"
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  elseif(unit_SLOW)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${unit_SLOW}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${unit_SLOW}" PROPERTIES LABELS slow)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
