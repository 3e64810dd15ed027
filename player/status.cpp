#include "status.h"

namespace {

const char* const messages[] = {
    "Everything seems ok",
    "Unknown error",
    "Out of memory",
    "Can't find file",
    "Can't make file (disk write-protected?)",
    "Not correct type of file",
    "File internally damaged",
    "Wrong resolution, not 320x200",
    "File too short",
    "Unable to write all of file",
    "Error during seek",
};

const int message_count = sizeof(messages) / sizeof(messages[0]);

}  // namespace

const char* status_text(StatusCode code) {
    if (code >= 0) return messages[0];
    // Codes below the table are failures all the same; the front end prints whatever we give.
    if (code < -(message_count - 1)) return messages[-ST_UNKNOWN];
    return messages[-code];
}
