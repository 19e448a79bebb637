// The process-wide stop flag that every transfer watches, so closing the program never waits
// long on a slow server.
#pragma once

#include <atomic>

namespace kestrel {

// The flag stays owned by the caller and must outlive every transfer; nullptr detaches it.
void setStopFlag(const std::atomic<bool>* flag);
// True when a flag is attached and raised.
bool stopRequested();

}  // namespace kestrel
