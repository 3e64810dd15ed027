/*
 * Telling a position is a seek of zero bytes from the current one, so both return the same -1.
 */
#include "dos_file.h"

// Placeholder until file access lands.
uint16_t file_open(const char*, uint8_t) { return 0; }
void file_close(uint16_t) {}
int32_t file_transfer(uint16_t, FarPtr, int32_t, uint8_t) { return 0; }
int32_t file_seek(uint16_t, int32_t, uint8_t) { return -1; }
int32_t file_tell(uint16_t handle) { return file_seek(handle, 0, SEEK_FROM_CURRENT); }
