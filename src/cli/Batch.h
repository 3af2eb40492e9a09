#pragma once
// Many files in one run: folders walked for PDF files, and the files worked
// on by several threads with their output kept in the order of the files.

#include <functional>
#include <string>
#include <vector>

#include "Commands.h"

namespace pqcli {

// The files named by the operands: a file stands for itself (whatever its
// name, so that a missing one is reported when it is opened); a folder for
// the files below it whose names end in ".pdf" in any case, sorted by path.
// Links to folders inside a folder are not followed, so a link loop ends;
// a folder that cannot be read is reported, sets status 1, and the walk
// goes on.
std::vector<std::string> ExpandOperands(TContext& context, const std::vector<std::string>& operands);

// Runs work(fileContext, index) for index 0 .. count-1 on jobs threads, the
// calling one among them. The work writes to fileContext's streams;
// whatever it writes reaches context's streams in the order of the indexes,
// each file's as soon as it and every file before it are done, so the
// output is the same for any number of jobs. With one job the work runs on
// context itself. After each file, done(index) runs in order, on the thread
// that writes the file out (one at a time); an exception it throws stops
// the batch and reaches the caller.
void RunBatch(TContext& context, size_t count, int32_t jobs, const std::function<void(TContext&, size_t)>& work,
              const std::function<void(size_t)>& done = {});

}  // namespace pqcli
