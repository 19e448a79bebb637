// What the program asks of the operating system beyond what Qt and the C++ library offer. Every
// call into POSIX (or, ported, into Windows) stays in this folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

// The process runs with the administrator's rights (root on POSIX): the browser engine's
// sandbox refuses to start then. False where the system has no such notion.
bool runsAsAdministrator();

// Ends a process of the program's own at once, with no chance to run code of its own first (a
// hung renderer would never answer a polite request). False where that is not done here: the
// engine's own teardown ends the process there, later.
bool killProcess(long long pid);

// Hands the heap's free memory back to the system, after a burst of work (reading the filter
// lists) whose temporaries the allocator would otherwise keep for the whole run. Nothing where
// the allocator offers no such call.
void releaseFreeMemory();

// A file read whole by readRegularFile, or why it was not.
struct RegularFile {
    enum class Status { Read, Missing, Folder, NotRegular, TooLarge, Failed };
    Status status = Status::Failed;
    std::string bytes;  // the whole file when read, else empty
    std::string error;  // the system's words when Failed
};

// Reads the regular file at path whole, at most maxBytes of it. What is not a regular file (a
// FIFO, a device, a socket, a folder) is refused before a byte of it is read, and opening it
// never waits: a FIFO without a writer would otherwise hold the reader until one comes.
RegularFile readRegularFile(const std::string& path, std::size_t maxBytes);

// Bytes for a library that reads only files it is given by name (libcurl's authorities), kept in
// memory under no name in any folder: however the process ends, even killed, nothing is left
// behind. Only this user can read them, through path(), while the object lives; each file has
// a path of its own, which no other file takes while this one lives.
class PrivateMemoryFile {
  public:
    PrivateMemoryFile() = default;
    ~PrivateMemoryFile();
    PrivateMemoryFile(PrivateMemoryFile&& other) noexcept;
    PrivateMemoryFile& operator=(PrivateMemoryFile&& other) noexcept;

    // Empty when no file could be made (nothing is left then), or the system offers none.
    const std::string& path() const { return path_; }

  private:
    friend PrivateMemoryFile writePrivateMemoryFile(std::string_view name, std::string_view bytes);
    int fd_ = -1;
    std::string path_;
};

// A new file of the bytes, that can no longer be changed; `name` only labels it for a person
// looking at the process.
PrivateMemoryFile writePrivateMemoryFile(std::string_view name, std::string_view bytes);

}  // namespace kestrel
