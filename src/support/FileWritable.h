#pragma once
// The check a save makes before it replaces an existing file.

#include <string>

namespace pq {

// Returns when no file exists at path or when it may be overwritten. Raises
// EFCreateError with path, a line feed and the reason when the file is
// read-only (no write permission bit, or none for this process) or when it
// cannot be opened for writing or another process holds a lock on it. The
// file is never created, truncated or changed.
void CheckFileWritable(const std::string& path);

}  // namespace pq
