# cpack -G ZIP in the cross build folder: both programs (the tools'
# CMakeLists put them at the top), a README for Windows, and the sample
# listing with its report.

# README.txt: the Windows part first, then the project's README, with the
# CR LF line ends that every Windows editor shows.
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.md windows_part)
file(READ ${PROJECT_SOURCE_DIR}/README.md project_readme)
string(REPLACE "\n" "\r\n" windows_readme "${windows_part}\n---\n\n${project_readme}")
file(WRITE ${PROJECT_BINARY_DIR}/README.txt "${windows_readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/windows/README.md ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/hubtisch.txt ${PROJECT_SOURCE_DIR}/examples/hubtisch.blk
  DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME drivetools)
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
