# Windows builds are byte-for-byte the same whatever directory they are built
# in and whenever: no source or build path in the objects (__FILE__, debug
# information), no link time stamp in the PE header. The build directory is
# mapped last so that it wins over the source directory it may sit in.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
add_link_options(LINKER:--no-insert-timestamp)
