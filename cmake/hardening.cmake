# The hardening of every program this tree builds for shipping.
#
# Windows: image flags of every program, the product and its tests alike, so
# the tests run in the process the product runs in:
#   --dynamicbase       relocatable, loaded at a random address (ASLR)
#   --nxcompat          data pages are not executable (DEP)
#   --tsaware           no Terminal Server compatibility shims
#   --large-address-aware (32-bit only) 4 GB of address space under 64-bit
#                       Windows instead of 2 GB; a pointer kept in a signed
#                       int or compared as one breaks above 2 GB.
# tools/check-product checks all four on the shipped executable.
#
# Linux (the builds without the sanitizers: the Debian package's and the
# benchmarks'): Debian's default hardening, which lintian looks for:
#   PIE                 the program is loaded at a random address
#   -z relro -z now     every symbol is bound at start-up and the global
#                       offset table is then made read-only
#   -Wformat -Werror=format-security  no printf-like call with a format that
#                       is not a literal and no arguments
#
# And the code itself, all of it, the tests' included:
#   -fstack-protector-strong  a canary guards the return address of every
#                       function with a local array or an address taken; a
#                       smashed one ends the program (on Windows GCC's libssp,
#                       linked statically; it seeds the canary from the
#                       system's random source through advapi32)
#   _FORTIFY_SOURCE=2   the C library's copying and formatting functions
#                       check the size of their destination where the
#                       compiler knows it (mingw-w64's headers and libssp, or
#                       glibc); it needs the optimiser, which every build
#                       type but Debug runs
# tools/check-product checks that the Windows image carries the stack
# protector; the Debian package's test runs lintian, which checks the rest.
if(WIN32)
  set(lolrank_exe "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  add_link_options("$<${lolrank_exe}:LINKER:--dynamicbase,--nxcompat,--tsaware>")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_link_options("$<${lolrank_exe}:LINKER:--large-address-aware>")
  endif()
else()
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  add_compile_options(-Wformat -Werror=format-security)
endif()
add_compile_options(-fstack-protector-strong)
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(-fstack-protector-strong)
