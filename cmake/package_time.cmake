# The packages' one time: every time in a package (the archive members'
# times, the PE header's) is SOURCE_DATE_EPOCH, so that the same commit
# gives the same bytes, in whatever folder and at whatever time it is built.
# Unset, it is the last commit's time, read when cpack runs (a commit made
# after configuring counts); outside a git checkout, the time of
# CMakeLists.txt. A zip's entries carry the time in UTC, whatever the
# builder's zone. Included before include(CPack).
find_program(GIT_PROGRAM git)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package_time.cmake @ONLY CONTENT [[
# Made by CMake (cmake/package_time.cmake); cpack runs it first.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(time "")
  if(EXISTS "@GIT_PROGRAM@")
    execute_process(COMMAND "@GIT_PROGRAM@" -c safe.directory=* -C "@PROJECT_SOURCE_DIR@" log -1 --format=%ct
      OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT time MATCHES "^[0-9]+$")
    file(TIMESTAMP "@PROJECT_SOURCE_DIR@/CMakeLists.txt" time "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${time}")
endif()
# A zip's times are the clock's of a zone: always UTC's.
set(ENV{TZ} UTC0)
]])
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package_time.cmake)
