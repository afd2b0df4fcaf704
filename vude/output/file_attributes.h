// The --xattr attributes of a downloaded file.
#pragma once

#include "foundation/easy_handle.h"

// Stores origin URL, referrer and content type as extended attributes of the
// open file; 0 or the failing fsetxattr result (errno set).
int store_file_attributes(EasyHandle *handle, int descriptor);
