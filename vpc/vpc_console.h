// Line output on the host: code page 437 in, UTF-8 out.
#ifndef KARVELO_VPC_CONSOLE_H
#define KARVELO_VPC_CONSOLE_H

#include <functional>
#include <string>

namespace vpc {

std::string cp437_to_utf8(const char* text);

// Where lines go (UTF-8, newline included); by default standard output. Tests capture them.
void set_console_sink(std::function<void(const std::string&)> sink);
void reset_console_sink();
// The default sink: the line to standard output, dropped if it cannot be written.
void write_to_stdout(const std::string& line);

}  // namespace vpc

#endif
