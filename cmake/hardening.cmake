# Image flags of every Windows program this tree links, the product and its
# tests alike, so the tests run in the process the product runs in:
#   --dynamicbase       relocatable, loaded at a random address (ASLR)
#   --nxcompat          data pages are not executable (DEP)
#   --tsaware           no Terminal Server compatibility shims
#   --large-address-aware (32-bit only) 4 GB of address space under 64-bit
#                       Windows instead of 2 GB; a pointer kept in a signed
#                       int or compared as one breaks above 2 GB.
# tools/check-product checks all four on the shipped executable.
set(lolrank_exe "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
add_link_options("$<${lolrank_exe}:LINKER:--dynamicbase,--nxcompat,--tsaware>")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_link_options("$<${lolrank_exe}:LINKER:--large-address-aware>")
endif()
