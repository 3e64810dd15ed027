#include "vpc_heap.h"

#include <cstdlib>
#include <new>
#include <unordered_map>

#include "platform.h"

namespace vpc {
namespace {

constexpr size_t DEFAULT_BUDGET = 512 * 1024;

struct HeapState {
    size_t budget = DEFAULT_BUDGET;
    size_t in_use = 0;
    size_t peak = 0;
    std::unordered_map<void*, size_t> blocks;
};

HeapState& heap() {
    static HeapState h;
    return h;
}

}  // namespace

void heap_set_budget(size_t bytes) {
    heap().budget = bytes;
}
void heap_reset_budget() {
    heap().budget = DEFAULT_BUDGET;
}
size_t heap_blocks_in_use() {
    return heap().blocks.size();
}
size_t heap_peak_bytes() {
    return heap().peak;
}
void heap_reset_peak() {
    heap().peak = heap().in_use;
}

}  // namespace vpc

FarPtr heap_alloc(uint16_t size) {
    vpc::HeapState& h = vpc::heap();
    if (size > h.budget - h.in_use || h.in_use > h.budget) return far_null();
    // A zero-byte block is still a block of its own, as a DOS allocation of 0 paragraphs is.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return far_null();
    // The record of the block needs memory too; without it there is no block, as without
    // the block itself.
    try {
        h.blocks.emplace(block, size);
    } catch (const std::bad_alloc&) {
        std::free(block);
        return far_null();
    }
    h.in_use += size;
    if (h.in_use > h.peak) h.peak = h.in_use;
    return static_cast<FarPtr>(block);
}

void heap_free(FarPtr block) {
    vpc::HeapState& h = vpc::heap();
    auto found = h.blocks.find(block);
    if (found == h.blocks.end()) return;
    h.in_use -= found->second;
    h.blocks.erase(found);
    std::free(block);
}
