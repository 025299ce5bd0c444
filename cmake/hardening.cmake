# Image flags of every Windows program this tree links, the product and its
# tests alike, so the tests run in the process the product runs in:
#   --dynamicbase       relocatable, loaded at a random address (ASLR)
#   --nxcompat          data pages are not executable (DEP)
#   --tsaware           no Terminal Server compatibility shims
#   --large-address-aware (32-bit only) 4 GB of address space under 64-bit
#                       Windows instead of 2 GB; a pointer kept in a signed
#                       int or compared as one breaks above 2 GB.
# tools/check-product checks all four on the shipped executable.
#
# And the code itself, all of it, the tests' included:
#   -fstack-protector-strong  a canary guards the return address of every
#                       function with a local array or an address taken; a
#                       smashed one ends the program (GCC's libssp, linked
#                       statically; it seeds the canary from the system's
#                       random source through advapi32)
#   _FORTIFY_SOURCE=2   the C library's copying and formatting functions
#                       check the size of their destination where the
#                       compiler knows it (mingw-w64's headers, libssp)
# tools/check-product checks that the image carries the stack protector.
set(lolrank_exe "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
add_link_options("$<${lolrank_exe}:LINKER:--dynamicbase,--nxcompat,--tsaware>")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_link_options("$<${lolrank_exe}:LINKER:--large-address-aware>")
endif()
add_compile_options(-fstack-protector-strong)
add_compile_definitions(_FORTIFY_SOURCE=2)
add_link_options(-fstack-protector-strong)
