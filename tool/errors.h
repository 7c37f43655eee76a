// The exit codes of the keldi command and the exception that carries one.
//
// Every failure the tool can explain is thrown as a tool_error with the code
// the command exits with and a one-line message; main() prints
// "keldi: <message>" on stderr. Anything else is an internal error.
#pragma once

#include <stdexcept>
#include <string>

namespace keldi::tool {

enum exit_code : int {
    exit_ok = 0,            // success; verify: the file is intact
    exit_repairable = 1,    // verify: damaged, and repair can restore it
    exit_usage = 2,         // bad command line
    exit_unreadable = 3,    // a file is missing or cannot be read
    exit_bad_sidecar = 4,   // the sidecar cannot be used (foreign, truncated, newer, header damaged)
    exit_other_file = 5,    // the sidecar was made for another file
    exit_unrepairable = 6,  // damage beyond repair; nothing claiming to be the original was written
    exit_write_failed = 7,  // a write failed (disk full, ...); partial output removed
    exit_internal = 8,      // a bug
};

class tool_error : public std::runtime_error {
public:
    tool_error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

[[noreturn]] inline void fail(int code, const std::string& message) { throw tool_error(code, message); }

}  // namespace keldi::tool
