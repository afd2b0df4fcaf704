// UploadSource: what the upload read and seek callbacks read from.
#pragma once

struct UploadSource {
  int descriptor;    // the opened upload file, or 0 for standard input
  bool would_block;  // a non-blocking read found no input and paused the transfer;
                     // cleared by resume_blocked_upload
};
