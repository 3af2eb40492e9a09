#pragma once
// Writing a result file so that a failure leaves nothing behind.

#include <stdexcept>
#include <string>

namespace pqcli {

// Why a file was not written; the message is UTF-8 and names the path.
class EWriteRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes data to path (a file-system path) through a file in the same
// folder that gets its name once complete: an unnamed one (O_TMPFILE) where
// the file system offers it, so that not even a kill during the write
// leaves anything, else a hidden temporary file renamed into place. A
// failure at any step leaves neither a partial target nor the temporary
// file. An existing file is replaced only when force is set, and never when
// it is read-only or locked (the check a save makes before replacing a
// file). A character device or a pipe is written into as it stands,
// without --force since nothing is replaced; any other special file is
// refused. Raises EWriteRefused.
void WriteFileSafely(const std::string& path, const std::string& data, bool force);

}  // namespace pqcli
