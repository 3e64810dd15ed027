// What a polling program waits for, as far as the machine can tell: the accesses it has made
// since the last one that was not a poll, and the fine-clock time it said it waits for.
#ifndef KARVELO_VPC_VPC_WAIT_H
#define KARVELO_VPC_VPC_WAIT_H

#include <cstdint>

namespace vpc {

// What kind of access reaches the buses. A wait on the fine clock polls the key status and
// the tick count, latches the timer and reads its count; anything else changes what the
// program is doing.
enum class Access { KEY_STATUS, FINE_CLOCK, OTHER };

// Called for every interrupt and port access, before it is served.
void note_access(Access kind);
// Accesses so far, this one included.
uint64_t access_count();
// The access number of the last access that was not a poll of a fine-clock wait.
uint64_t last_other_access();

// The clock at which the fine clock first reads the target the program last said it waits
// for, while it has done nothing but poll since; NEVER when no such wait stands.
uint64_t hinted_due();

void wait_reset();

}  // namespace vpc

#endif
