// The C++ library's throw helpers, for the program: errors the window's boundary reports, without
// the library's copy-on-write strings.
//
// The library's containers raise their errors through these functions. Its own definitions sit in
// one object that builds std::length_error and its kin, each keeping its text in the library's
// copy-on-write string, and with them comes that string's code and all it draws in: some 80 KiB of
// a program file that must stay within 256 KiB. These raise a RuntimeError instead, which the
// window procedure catches, shows and ends the program on like any other. Every helper of that
// object is defined here, so the linker never needs it; should it take it all the same, for a
// helper missing here, the link still succeeds, with the library's definitions in place of these,
// and tests/win32/check_size.cmake then fails.
#include <bits/functexcept.h>

#include <new>
#include <typeinfo>

#include "platform/runtime.h"

namespace {

[[noreturn]] void Raise(const platform::ErrorKind& kind) {
  throw platform::RuntimeError(kind);
}

}  // namespace

namespace std {

// The errors without a text of their own stay what the standard says they are.
void __throw_bad_exception() {
  throw bad_exception();
}
void __throw_bad_alloc() {
  throw bad_alloc();
}
void __throw_bad_array_new_length() {
  throw bad_array_new_length();
}
void __throw_bad_cast() {
  throw bad_cast();
}
void __throw_bad_typeid() {
  throw bad_typeid();
}

// A container asked to hold more than it can.
void __throw_length_error(const char*) {
  Raise(platform::kErrOutOfMemory);
}

// An index past the end, as from at().
void __throw_out_of_range(const char*) {
  Raise(platform::kErrSubscriptOutOfRange);
}
void __throw_out_of_range_fmt(const char*, ...) {
  Raise(platform::kErrSubscriptOutOfRange);
}

void __throw_logic_error(const char*) {
  Raise(platform::kErrInvalidCall);
}
void __throw_domain_error(const char*) {
  Raise(platform::kErrInvalidCall);
}
void __throw_invalid_argument(const char*) {
  Raise(platform::kErrInvalidCall);
}

void __throw_overflow_error(const char*) {
  Raise(platform::kErrOverflow);
}
void __throw_underflow_error(const char*) {
  Raise(platform::kErrOverflow);
}
void __throw_range_error(const char*) {
  Raise(platform::kErrOverflow);
}

void __throw_runtime_error(const char*) {
  Raise(platform::kErrInternal);
}

}  // namespace std
