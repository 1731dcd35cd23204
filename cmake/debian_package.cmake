# The documentation that an installation carries, and cpack -G DEB: one
# package with both tools, their manual pages in English and German, and
# share/doc/drivetools as Debian wants it (the README, both changelogs, the
# copyright file, the sample listing with its report).

# Whoever builds the package is its maintainer, in Debian's form. The
# default is a placeholder and says so, in the package and at configuring.
set(placeholder_maintainer "Placeholder Maintainer <set-PACKAGE_MAINTAINER@placeholder.example.org>")
set(PACKAGE_MAINTAINER "${placeholder_maintainer}" CACHE STRING "The Debian package's maintainer: Name <address>")
if(PACKAGE_MAINTAINER STREQUAL placeholder_maintainer)
  message(STATUS "Debian package maintainer: the placeholder ${placeholder_maintainer}; "
    "-DPACKAGE_MAINTAINER=\"Name <address>\" names the real one")
endif()
# The package's own revision of the release, after the version's dash.
set(debian_revision 1)

# The Debian changelog's first entry is this release: checked here, so that
# a new version cannot go out with the old entry on top.
set(debian_changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in)
file(STRINGS ${debian_changelog} top LIMIT_COUNT 1)
if(NOT top MATCHES "^drivetools \\(${PROJECT_VERSION}-${debian_revision}\\) ")
  message(FATAL_ERROR "${debian_changelog} begins with \"${top}\", not with version ${PROJECT_VERSION}-${debian_revision}")
endif()
configure_file(${debian_changelog} ${PROJECT_BINARY_DIR}/changelog.Debian @ONLY)

# Directories as Debian has them, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Compressed, as Debian wants plain-text documents that are not small.
install_compressed(${PROJECT_SOURCE_DIR}/README.md ${CMAKE_INSTALL_DOCDIR} README.md)
install(FILES examples/hubtisch.txt examples/hubtisch.blk DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install_compressed(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_INSTALL_DOCDIR} changelog)
install_compressed(${PROJECT_BINARY_DIR}/changelog.Debian ${CMAKE_INSTALL_DOCDIR} changelog.Debian)

include(cmake/package_time.cmake)
set(CPACK_PACKAGE_NAME drivetools)
set(CPACK_PACKAGE_VENDOR "drivetools")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "commissioning tools for a positioning drive")
set(CPACK_PACKAGE_DESCRIPTION "ratix works out the gearing ratio f29/f30 of a positioning drive from
position readings; blockmap takes stock of a drive program listing split
into numbered blocks. Both are German-speaking 80 x 25 terminal tools.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The library versions the binaries really need, found by dpkg-shlibdeps
# (packages dpkg-dev and file).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
