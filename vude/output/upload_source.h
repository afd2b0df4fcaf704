// UploadSource: what the upload read and seek callbacks read from.
#pragma once

struct OptionGroup;

struct UploadSource {
  int descriptor;      // the opened upload file, or 0 for standard input
  OptionGroup *group;  // the job's group; its upload_would_block flag is kept here
};
