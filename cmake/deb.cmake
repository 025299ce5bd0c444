# The Debian package of the command-line front end, made by CPack after a
# build (`cpack --preset deb`, or `cmake --workflow --preset deb` for
# configure, build and pack in one): in the build directory,
# lolrank-cli_<version>_<architecture>.deb holding the program as
# /usr/bin/lolrank-cli, its manual page, its bash completion, its changelog
# and copyright file, and SHA256SUMS beside it. The version is the project's.
# The program is built with Debian's default hardening (cmake/hardening.cmake).
#
# The manual page and the completion name the 26 regions. They take them from
# the program's own list in app/constants.h, read here at configure time, so
# the list is written down once for the program and its documentation.

file(READ ${CMAKE_SOURCE_DIR}/app/constants.h lolrank_constants)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/constants.h)
if(NOT lolrank_constants MATCHES "kRegions\\[\\] = {([^}]*)}")
  message(FATAL_ERROR "deb: no list kRegions[] = { ... } in app/constants.h to take the regions from")
endif()
string(REGEX MATCHALL "\"[^\"]*\"" lolrank_region_literals "${CMAKE_MATCH_1}")

# The completion holds the items; the manual page a line per region with its
# number, item, area (up to the first space) and network label (after the
# last space; the item without a space has none).
set(LOLRANK_COMPLETION_REGIONS "")
set(LOLRANK_MAN_REGIONS "")
set(number 0)
foreach(literal IN LISTS lolrank_region_literals)
  string(REGEX REPLACE "^\"(.*)\"$" "\\1" item "${literal}")
  if(item MATCHES "[\\\\']")
    message(FATAL_ERROR "deb: region ${literal} holds a quote or a backslash, which the completion cannot quote")
  endif()
  math(EXPR number "${number} + 1")
  string(APPEND LOLRANK_COMPLETION_REGIONS "    '${item}'\n")
  string(FIND "${item}" " " first_space)
  if(first_space EQUAL -1)
    set(where "its area, no network label")
  else()
    string(SUBSTRING "${item}" 0 ${first_space} area)
    string(FIND "${item}" " " last_space REVERSE)
    math(EXPR label_start "${last_space} + 1")
    string(SUBSTRING "${item}" ${label_start} -1 label)
    set(where "area ${area}, network label ${label}")
  endif()
  string(APPEND LOLRANK_MAN_REGIONS ".TP\n.B ${number}\n${item} \\(em ${where}\n")
endforeach()
if(number EQUAL 0)
  message(FATAL_ERROR "deb: the list kRegions in app/constants.h holds no region")
endif()
string(REGEX REPLACE "\n$" "" LOLRANK_COMPLETION_REGIONS "${LOLRANK_COMPLETION_REGIONS}")
string(REGEX REPLACE "\n$" "" LOLRANK_MAN_REGIONS "${LOLRANK_MAN_REGIONS}")

set(deb_files ${CMAKE_BINARY_DIR}/deb-files)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/lolrank-cli.1.in ${deb_files}/lolrank-cli.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/lolrank-cli.bash-completion.in ${deb_files}/lolrank-cli @ONLY)
# gzip -n: no name or time stamp in the file, so two builds give the same bytes.
add_custom_command(OUTPUT ${deb_files}/lolrank-cli.1.gz
                   COMMAND gzip -9 -n -k -f lolrank-cli.1
                   DEPENDS ${deb_files}/lolrank-cli.1
                   WORKING_DIRECTORY ${deb_files}
                   VERBATIM)
add_custom_target(lolrank-cli-man ALL DEPENDS ${deb_files}/lolrank-cli.1.gz)

# The package's changelog, the entries of CHANGELOG.md up to the project's
# version in Debian's form; gzip -n again for the same bytes every time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${deb_files}/changelog.gz
                   COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/release/changelog.py debian
                           --changelog ${CMAKE_SOURCE_DIR}/CHANGELOG.md --version ${PROJECT_VERSION}
                           --package lolrank-cli --maintainer "Zantorel <lolrank@example.com>"
                           --out ${deb_files}/changelog
                   COMMAND gzip -9 -n -f changelog
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/release/changelog.py ${CMAKE_SOURCE_DIR}/CHANGELOG.md
                   WORKING_DIRECTORY ${deb_files}
                   VERBATIM)
add_custom_target(lolrank-cli-changelog ALL DEPENDS ${deb_files}/changelog.gz)

# What the package holds. The build preset linux-release builds these three
# targets alone (lolrank-cli, lolrank-cli-man, lolrank-cli-changelog); a new
# file needs its target there.
install(TARGETS lolrank-cli RUNTIME DESTINATION bin COMPONENT deb)
# Stripped as Debian strips its programs (dh_strip), the compiler's
# identification in .comment included.
install(CODE "execute_process(
  COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/lolrank-cli\"
  COMMAND_ERROR_IS_FATAL ANY)" COMPONENT deb)
install(FILES ${deb_files}/lolrank-cli.1.gz DESTINATION share/man/man1 COMPONENT deb)
install(FILES ${deb_files}/lolrank-cli DESTINATION share/bash-completion/completions COMPONENT deb)
install(FILES ${deb_files}/changelog.gz DESTINATION share/doc/lolrank-cli COMPONENT deb)
# The copyright file, in Debian's machine-readable form: the project's own
# license, and the notice of every component compiled or linked into the
# program, made when the package is packed from its link map and the headers
# its objects included (cmake/notices/notices.py).
target_link_options(lolrank-cli PRIVATE "LINKER:-Map=$<TARGET_FILE:lolrank-cli>.map")
install(CODE "execute_process(
  COMMAND \"${Python3_EXECUTABLE}\" \"${CMAKE_SOURCE_DIR}/cmake/notices/notices.py\" --format dep5
          --build-dir \"${CMAKE_BINARY_DIR}\" --license \"${CMAKE_SOURCE_DIR}/LICENSE\"
          --out \"${deb_files}/copyright\" app/cli/lolrank-cli=usr/bin/lolrank-cli
  COMMAND_ERROR_IS_FATAL ANY)" COMPONENT deb)
install(FILES ${deb_files}/copyright DESTINATION share/doc/lolrank-cli COMPONENT deb)

set(CPACK_GENERATOR DEB)
# Only what is installed for the package; a build of everything else carries
# no install rules into it.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
set(CPACK_PACKAGE_NAME lolrank-cli)
set(CPACK_PACKAGE_VENDOR Zantorel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_NAME lolrank-cli)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zantorel <lolrank@example.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the program links (libcurl, the C and C++
# runtimes), as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "rank lookup for League of Legends players on the Chinese servers
lolrank-cli asks a rank service for the tier, hidden matchmaking score,
ranked wins, ranked win rate and last login of players on any of the 26
Chinese server regions, one player or a whole match at a time, and writes
the answers as text, JSON Lines or CSV. It sends the same request as the
lolrank window program.
.
英雄联盟隐藏分查询的命令行版：查询国服 26 个大区玩家的段位、隐藏分、排位胜场、排位胜率和最近登录时间。")
include(${CMAKE_CURRENT_LIST_DIR}/release/cpack-finish.cmake)
