// What the program asks of the operating system beyond what Qt and the C++ library offer. Every
// call into POSIX (or, ported, into Windows) stays in this folder.
#pragma once

namespace kestrel {

// The process runs with the administrator's rights (root on POSIX): the browser engine's
// sandbox refuses to start then. False where the system has no such notion.
bool runsAsAdministrator();

}  // namespace kestrel
