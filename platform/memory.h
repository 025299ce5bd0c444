// What the program tells the system about memory it is about to use.
#pragma once

#include <cstddef>

// `size` bytes at `start`, which the program is about to fill from the first
// to the last and keep whole (a reply body read straight into its result).
// Linux: the whole 2 MiB pages within them are to be huge pages, so that
// filling 64 MiB takes 32 page faults instead of 16,384; each fault zeroes
// its page, and the faults cost more than the filling. Windows: nothing
// (its large pages need a privilege the program does not ask for).
void PrepareLargeFill(void* start, std::size_t size);
