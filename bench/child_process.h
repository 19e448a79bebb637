// Processes a benchmark starts: spawned programs, ended with everything below them, and this
// benchmark run again as a child that reports on its standard output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrel::bench {

// Starts args[0] (a path) with the rest as its arguments and this process's environment; -1 on
// failure.
pid_t spawnProcess(const std::vector<std::string>& args);
// The same with its standard output and error into a pipe, whose reading end is put in output
// (the caller closes it); or, when output is null, both sent to /dev/null.
pid_t spawnProcess(const std::vector<std::string>& args, int* output);
// Ends the process politely (SIGTERM, then SIGKILL after 5 s), reaps it, and kills whatever it
// had started that is still there.
void endProcessTree(pid_t pid);
// Runs this program again with the given arguments (separated by spaces, no quoting) and reads
// every line it prints; true when it ended with status 0.
bool runSelf(const std::string& arguments, std::vector<std::string>& lines);

}  // namespace kestrel::bench
