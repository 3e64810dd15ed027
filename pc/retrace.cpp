/*
 * Busy-waits for vertical retrace, returning at once if one is already under way.
 */
#include "hardware.h"
#include "platform.h"

namespace {

const uint8_t VERTICAL_RETRACE = 0x08;

}  // namespace

void wait_vertical_retrace() {
    while ((port_in(PORT_VGA_INPUT_STATUS) & VERTICAL_RETRACE) == 0) {
    }
}
