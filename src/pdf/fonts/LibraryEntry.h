#pragma once
// Entries of a library opened with dlopen, for the layers that load
// FreeType and fontconfig only when a run first needs them.

#include <dlfcn.h>

namespace pq {

// False when the library lacks the entry: a build too old or foreign to
// have it counts as no library at all, so no null entry is ever called.
template <typename F>
bool FindEntry(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(::dlsym(library, name));
    return entry != nullptr;
}

}  // namespace pq
