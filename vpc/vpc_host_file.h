// What the host's file layer lets tests see: the handles it holds open and, when asked, the
// size of every piece it moves.
#ifndef KARVELO_VPC_HOST_FILE_H
#define KARVELO_VPC_HOST_FILE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vpc {

// Handles opened by file_open and not yet closed.
size_t files_open();

// Every piece file_transfer asks for from now on is appended to `pieces`; null stops it.
// Off by default, so that a long playback does not grow a list without end.
void record_file_pieces(std::vector<uint32_t>* pieces);

}  // namespace vpc

#endif
