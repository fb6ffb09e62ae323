#include "platform/dos.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/machine_state.h"

namespace r47::platform {

namespace {
// Each block remembers its size in front of it, as DOS's memory control blocks do.
constexpr std::size_t header = 16;
}  // namespace

void dos_write_line(const char* text) {
    machine().host->console_line(text);
}

void* dos_allocate(std::size_t bytes) {
    Machine& m = machine();
    if (bytes > m.heap_budget - m.heap_in_use || m.heap_in_use > m.heap_budget) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + header));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    m.heap_in_use += bytes;
    m.heap_blocks.push_back(block);
    return block + header;
}

void dos_free(void* p) {
    if (p == nullptr) return;
    auto* block = static_cast<unsigned char*>(p) - header;
    std::size_t bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    Machine& m = machine();
    m.heap_in_use -= bytes;
    std::erase(m.heap_blocks, static_cast<void*>(block));
    std::free(block);
}

Machine::~Machine() {
    for (void* block : heap_blocks) std::free(block);
}

void dos_set_heap_budget(std::size_t bytes) {
    machine().heap_budget = bytes;
}
std::size_t dos_heap_in_use() {
    return machine().heap_in_use;
}

void dos_delay(unsigned milliseconds) {
    Machine& m = machine();
    m.host->display_refresh(*m.vga);
    m.host->delay_ms(milliseconds);
}

}  // namespace r47::platform
