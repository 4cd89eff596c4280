// The ring of result strings: text forms of header values that no caller frees. Each thread
// has its own ring of 1024 slots, so a slot one thread is still reading is never handed to
// another thread.
#pragma once

#include <string>

// The calling thread's next slot; its text stays valid until 1024 further requests on the
// same thread.
std::string& NextResultString();
