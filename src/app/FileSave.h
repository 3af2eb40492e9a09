#pragma once
// Writing a whole file for the window's saves and its settings file.

#include <functional>
#include <string>

namespace pq {

// Takes one block of a file's content and empties it.
using TBlockSink = std::function<void(std::string& block)>;
// Makes a file's content by handing it to the sink in blocks, in order.
using TContentWriter = std::function<void(const TBlockSink& sink)>;

// Makes what content writes the whole content of the file at path (a
// file-system path in the local encoding), a block at a time, so that the
// content is never whole in memory. An existing file is written in place,
// so that it keeps its identity, its hard links, its owner and its mode,
// and so that a writable file in a folder the user may not write is saved
// too; the new content is made aside first (a long one in a file without a
// name in the temporary folder), then the space it needs is reserved and
// the old content kept aside as well, and any failure puts the old content
// back whole. A new file is made through a
// temporary file in the same folder, so that a failure leaves none. Raises
// EFCreateError with the path when the file could not be written, and lets
// an exception of content through, with the file as it was.
void SaveFileStream(const std::string& path, const TContentWriter& content);

// Hands content already whole to sink in blocks.
void WriteWhole(const std::string& bytes, const TBlockSink& sink);

// Saves content already whole as SaveFileStream does.
void SaveFileContent(const std::string& path, const std::string& bytes);

}  // namespace pq
