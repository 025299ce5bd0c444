// The window program's own versions of the helpers through which the C++
// library raises its errors (a string asked for a position past its end, a
// length past its maximum, an empty function called, memory running out).
//
// The library's versions sit in one object that also holds the exception
// classes carrying a message, whose strings bring a second, reference-counted
// string implementation, and that one brings more: some 80 KB of the 256 KB
// the program may weigh. Here the faults raise exceptions without a message.
// Nothing in the program looks at one: allocation failures end the program
// through the new-handler before the library would raise bad_alloc, and any
// other of these is a fault of the program, which the click handler's
// boundary catches and reports like any exception.
//
// Linked into the Windows executable only. Should the library ever need a
// helper not defined here, its own object comes back in and the link fails
// on the duplicate definitions: loudly, never with a silent change.
#include <exception>
#include <new>

namespace {

class LibraryFault : public std::exception {
 public:
  const char* what() const noexcept override { return "C++ library fault"; }
};

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl58-cpp): the library's own helpers, replaced by their names
namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_alloc(); }
void __throw_bad_function_call() { throw LibraryFault(); }
void __throw_length_error(const char*) { throw LibraryFault(); }
void __throw_out_of_range_fmt(const char*, ...) { throw LibraryFault(); }  // NOLINT(cert-dcl50-cpp): as declared

}  // namespace std
// NOLINTEND(bugprone-reserved-identifier,cert-dcl58-cpp)
