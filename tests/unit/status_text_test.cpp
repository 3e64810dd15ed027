/*
 * Passes status codes to status_text() and compares each answer with the exact message in a table.
 * Positive codes such as 5 and 32767 share the message of ST_OK, the named failures have their
 * own, and negative codes below the table, down to -32768, get the unknown-error text.
 */
#include <gtest/gtest.h>

#include <string>

#include "status.h"

TEST(StatusText, EveryCodeHasItsMessage) {
    const struct {
        StatusCode code;
        const char* text;
    } table[] = {
        {ST_OK, "Everything seems ok"},
        {5, "Everything seems ok"},
        {32767, "Everything seems ok"},
        {ST_UNKNOWN, "Unknown error"},
        {ST_NO_MEMORY, "Out of memory"},
        {ST_NOT_FOUND, "Can't find file"},
        {ST_CANT_CREATE, "Can't make file (disk write-protected?)"},
        {ST_BAD_TYPE, "Not correct type of file"},
        {ST_DAMAGED, "File internally damaged"},
        {ST_BAD_RESOLUTION, "Wrong resolution, not 320x200"},
        {ST_TOO_SHORT, "File too short"},
        {ST_SHORT_WRITE, "Unable to write all of file"},
        {ST_SEEK_ERROR, "Error during seek"},
        // Below the table: still a printable failure.
        {-11, "Unknown error"},
        {-12345, "Unknown error"},
        {-32768, "Unknown error"},
    };
    for (const auto& row : table) {
        // Wrapping the result in std::string compares characters, not pointers. The code is
        // printed because every row fails on this same line.
        EXPECT_EQ(std::string(status_text(row.code)), row.text) << "code " << row.code;
    }
}
