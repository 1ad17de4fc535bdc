#pragma once

namespace vm {

// glibc raises its threshold for serving a request from its own heap to the size of every large
// block freed (up to 32 MB), and its threshold for handing the heap's free top back with it. After
// one picture decoded, later pictures, frames and buffers come from the heap, and what they leave
// free stays resident for the rest of the run: an app on screen all day grows by tens of MB it no
// longer uses. Fixing both thresholds keeps large blocks mapped on their own (returned as they are
// freed) and the heap's free top returned. Call once at start, before the first allocation of note.
void keepFreedMemoryReturned();

} // namespace vm
