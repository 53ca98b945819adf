// The temporary files that the PendingFiles of this process are writing, kept
// where a signal handler can read them: a fixed table of paths, with no
// allocation and no lock, so that a handler may remove them before the signal
// ends the process.
#pragma once

#include <string_view>

namespace files::detail {

// Notes path as being written; gives its slot, or -1 when the table is full or
// the path too long (the file is then only removed by a later run's sweep).
int RecordPending(std::string_view path);

// Drops the note of slot (-1: none). Called once the file is renamed into
// place or removed.
void ForgetPending(int slot);

// Removes every noted file. Async-signal-safe.
void RemoveRecordedPending();

}  // namespace files::detail
