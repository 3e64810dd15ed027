/*
 * Polls the VGA input status port until its vertical retrace bit is set.
 */
#include "hardware.h"
#include "platform.h"

namespace {

const uint16_t VGA_INPUT_STATUS = 0x3DA;
const uint8_t VERTICAL_RETRACE = 0x08;

}  // namespace

void wait_vertical_retrace() {
    while ((port_in(VGA_INPUT_STATUS) & VERTICAL_RETRACE) == 0) {
    }
}
