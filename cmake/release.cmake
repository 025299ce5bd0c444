# The release of the 32-bit product, made by CPack after a build
# (`cpack --preset windows`, or `cmake --workflow --preset release` for
# configure, build and pack in one): in the build directory,
# lolrank-<version>-win32.zip, which holds lolrank-<version>-win32/lolrank.exe,
# the command-line lolrank-cli.exe and a Chinese read-me, and SHA256SUMS beside it. The version is the
# project's, the one the version resource and the manifest carry.
#
# Two builds of one commit give the same archive: its entries take their time
# from SOURCE_DATE_EPOCH or, unset, from the date of the commit checked out
# (release/cpack-project.cmake), and come sorted by name (CPack sorts the files
# of a component; a plain install would keep the order the file system lists
# them in).

install(TARGETS lolrank lolrank-cli RUNTIME DESTINATION . COMPONENT program)
# UTF-8 with a byte order mark and CRLF line ends: Notepad of every Windows
# version shows it right, whatever the system's code page.
configure_file(${CMAKE_CURRENT_LIST_DIR}/release/README.txt.in ${CMAKE_BINARY_DIR}/release-files/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/release-files/README.txt DESTINATION . COMPONENT program)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lolrank)
set(CPACK_PACKAGE_VENDOR Zantorel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME lolrank-${PROJECT_VERSION}-win32)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
include(${CMAKE_CURRENT_LIST_DIR}/release/cpack-finish.cmake)
