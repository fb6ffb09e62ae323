// DOS services the program calls: a line to standard output, heap blocks and a blocking delay.
#pragma once

#include <cstddef>

namespace r47::platform {

// Writes one line of text to standard output (the line break is the service's).
void dos_write_line(const char* text);

// Heap blocks. Returns nullptr when the budget does not cover the request.
void* dos_allocate(std::size_t bytes);
void dos_free(void* block);
// Bytes the heap may still hand out; a test sets it to show "not enough memory".
void dos_set_heap_budget(std::size_t bytes);
std::size_t dos_heap_in_use();

// A blocking wait. The host shows the current picture first; tests take no wall time.
void dos_delay(unsigned milliseconds);

}  // namespace r47::platform
