# cpack -G ZIP in the cross build folder: both programs (the tools'
# CMakeLists put them at the top), a README for Windows, and the sample
# listing with its report.

# README.txt: the readme for Windows users, with the CR LF line ends that
# every Windows editor shows.
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.md windows_readme)
string(REPLACE "\n" "\r\n" windows_readme "${windows_readme}")
file(WRITE ${PROJECT_BINARY_DIR}/README.txt "${windows_readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/README.md
  ${PROJECT_SOURCE_DIR}/examples/hubtisch.blk)

# The sample report as README.txt's steps make it: its first line names the
# listing as typed there, examples\hubtisch.txt. file(READ) gives text
# without its carriage returns, so the lines get them back, and the bytes
# written are checked against the sample's with that one byte changed.
set(sample ${PROJECT_SOURCE_DIR}/examples/hubtisch.blk)
set(zip_sample ${PROJECT_BINARY_DIR}/examples/hubtisch.blk)
set(typed_here "File examples/")
set(typed_on_windows "File examples\\")
file(READ ${sample} report)
string(FIND "${report}" "${typed_here}" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "${sample} does not begin with ${typed_here}")
endif()
string(LENGTH "${typed_here}" length)
string(SUBSTRING "${report}" ${length} -1 rest)
string(REPLACE "\n" "\r\n" report "${typed_on_windows}${rest}")
file(WRITE ${zip_sample} "${report}")
file(READ ${sample} sample_bytes HEX)
file(READ ${zip_sample} zip_bytes HEX)
string(HEX "${typed_here}" here)
string(HEX "${typed_on_windows}" there)
string(LENGTH "${here}" length)
string(SUBSTRING "${sample_bytes}" ${length} -1 rest)
if(NOT zip_bytes STREQUAL "${there}${rest}")
  message(FATAL_ERROR "${zip_sample} is not ${sample} with the listing named as typed on Windows")
endif()

install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/hubtisch.txt ${PROJECT_BINARY_DIR}/examples/hubtisch.blk
  DESTINATION examples)

include(cmake/package_time.cmake)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME drivetools)
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
