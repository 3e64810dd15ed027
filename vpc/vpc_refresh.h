// The VGA's 70 Hz refresh in mode 13h: a 25.175 MHz dot clock over 800 x 449 dots a frame,
// vertical retrace for 2 of the 449 lines. Times are interval-timer input clocks.
#ifndef KARVELO_VPC_VPC_REFRESH_H
#define KARVELO_VPC_VPC_REFRESH_H

#include <cstdint>

namespace vpc {

// Number of retraces that have started at or before `clock` (retrace 0 starts at clock 0).
uint64_t retraces_started(uint64_t clock);
// The first whole clock of retrace `index`, and the first one after it.
uint64_t retrace_start(uint64_t index);
uint64_t retrace_end(uint64_t index);
bool in_vertical_retrace(uint64_t clock);
// The start of the first retrace after `clock`.
uint64_t next_retrace_start(uint64_t clock);

}  // namespace vpc

#endif
