// UploadSource: what the upload read and seek callbacks read from.
#pragma once

#include <cstdint>

struct UploadSource {
  int descriptor;        // the opened upload file, or 0 for standard input
  bool would_block;      // a non-blocking read found no input and paused the transfer;
                         // cleared by resume_blocked_upload
  bool rereadable;       // a later attempt can read the same bytes once more
  bool reopened;         // each attempt opens the upload file afresh
  int64_t start_offset;  // where the descriptor stood when the upload began
  int64_t bytes_read;    // bytes read by the current attempt
};
