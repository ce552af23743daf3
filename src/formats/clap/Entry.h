// What the CLAP edition's entry (Entry.cpp) tells the rest of the adapter.
#pragma once

namespace qvx::clap {

// Whether the entry's init calls outnumber its deinit calls: the library's factories answer
// only while it is in use. Any thread.
bool libraryInUse();

} // namespace qvx::clap
