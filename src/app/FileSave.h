#pragma once
// Writing a whole file for the window's saves and its settings file.

#include <string>

namespace pq {

// Makes bytes the whole content of the file at path (a file-system path in
// the local encoding). An existing file is written in place, so that it
// keeps its identity, its hard links, its owner and its mode, and so that a
// writable file in a folder the user may not write is saved too; the space
// it needs is reserved and its old content kept aside first, and any
// failure puts the old content back whole. A new file is made through a
// temporary file in the same folder, so that a failure leaves none. Raises
// EFCreateError with the path when the file could not be written.
void SaveFileContent(const std::string& path, const std::string& bytes);

}  // namespace pq
