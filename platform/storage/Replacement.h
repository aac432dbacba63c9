// What the file and its replacements share. Included only by the storage sources.
#pragma once

namespace storage_detail {
// Frees a slot of the table of temporary files that a signal handler may remove.
void forget_pending(int slot);
// A file size limit must make a write fail, to be reported, rather than end the process.
void ignore_file_size_signal();
} // namespace storage_detail
