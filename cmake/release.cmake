# The release of the 32-bit product, made by CPack after a build
# (`cpack --preset windows`, or `cmake --workflow --preset release` for
# configure, build and pack in one): in the build directory,
# lolrank-<version>-win32.zip, which holds lolrank-<version>-win32/lolrank.exe,
# the command-line lolrank-cli.exe, a Chinese read-me, the license and the
# third-party notices, and SHA256SUMS beside it. The version is the project's,
# the one the version resources and the manifests carry. tools/release makes
# the whole release, signed when keys are given, from a clean checkout.
#
# Two builds of one commit give the same archive: its entries take their time
# from SOURCE_DATE_EPOCH or, unset, from the date of the commit checked out
# (release/cpack-project.cmake), and come sorted by name (CPack sorts the files
# of a component; a plain install would keep the order the file system lists
# them in).

install(TARGETS lolrank lolrank-cli RUNTIME DESTINATION . COMPONENT program)

# The read-me (with the changes of this version from CHANGELOG.md) and the
# license, made by the target release-files. UTF-8 with a byte order mark and
# CRLF line ends: Notepad of every Windows version shows them right, whatever
# the system's code page.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(release_files ${CMAKE_BINARY_DIR}/release-files)
add_custom_command(OUTPUT ${release_files}/README.txt
                   COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/release/changelog.py readme
                           --changelog ${CMAKE_SOURCE_DIR}/CHANGELOG.md --version ${PROJECT_VERSION}
                           --template ${CMAKE_CURRENT_LIST_DIR}/release/README.txt.in
                           --out ${release_files}/README.txt
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/release/changelog.py ${CMAKE_SOURCE_DIR}/CHANGELOG.md
                           ${CMAKE_CURRENT_LIST_DIR}/release/README.txt.in
                   VERBATIM)
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${release_files}/LICENSE.txt NEWLINE_STYLE CRLF)
add_custom_target(release-files ALL DEPENDS ${release_files}/README.txt)

# The notices of what the two executables are built from, made when the
# release is packed: cmake/notices/notices.py reads their link maps and the
# headers their objects included (Ninja's log) and takes each component's
# notice from the copyright file of the Debian package it came from.
foreach(target lolrank lolrank-cli)
  target_link_options(${target} PRIVATE "LINKER:-Map=$<TARGET_FILE:${target}>.map")
endforeach()
install(CODE "execute_process(
  COMMAND \"${Python3_EXECUTABLE}\" \"${CMAKE_SOURCE_DIR}/cmake/notices/notices.py\" --format text --windows
          --build-dir \"${CMAKE_BINARY_DIR}\" --version ${PROJECT_VERSION}
          --out \"${release_files}/THIRD-PARTY-NOTICES.txt\"
          app/lolrank.exe=lolrank.exe app/cli/lolrank-cli.exe=lolrank-cli.exe
  COMMAND_ERROR_IS_FATAL ANY)" COMPONENT program)
install(FILES ${release_files}/README.txt ${release_files}/LICENSE.txt ${release_files}/THIRD-PARTY-NOTICES.txt
        DESTINATION . COMPONENT program)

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
