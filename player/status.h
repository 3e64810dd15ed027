// Outcomes of the player's operations: 0 for success, a negative code for a failure.
#ifndef KARVELO_PLAYER_STATUS_H
#define KARVELO_PLAYER_STATUS_H

#include <stdint.h>

typedef int16_t StatusCode;

enum : StatusCode {
    ST_OK = 0,
    ST_UNKNOWN = -1,
    ST_NO_MEMORY = -2,
    ST_NOT_FOUND = -3,
    ST_CANT_CREATE = -4,
    ST_BAD_TYPE = -5,
    ST_DAMAGED = -6,
    ST_BAD_RESOLUTION = -7,
    ST_TOO_SHORT = -8,
    ST_SHORT_WRITE = -9,
    ST_SEEK_ERROR = -10,
};

// The English message for a code; never null.
const char* status_text(StatusCode code);

#endif
