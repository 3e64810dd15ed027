// The host's heap for far blocks, with a budget so that running out of memory can be tested.
#ifndef KARVELO_VPC_HEAP_H
#define KARVELO_VPC_HEAP_H

#include <cstddef>

namespace vpc {

// Bytes that may be in use at once; by default about what DOS leaves a .COM program.
void heap_set_budget(size_t bytes);
void heap_reset_budget();
size_t heap_blocks_in_use();
// The most bytes in use at once since the last reset of the peak (benchmarks).
size_t heap_peak_bytes();
void heap_reset_peak();

}  // namespace vpc

#endif
