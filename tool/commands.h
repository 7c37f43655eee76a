// The commands of the keldi tool, each callable without the command line:
// main.cpp parses the options into these structures.
#pragma once

#include <cstdint>
#include <string>

#include "sidecar.h"

namespace keldi::tool {

struct common_options {
    unsigned threads = 0;  // 0: every core
    bool quiet = false;
    // Bound on the rows held in memory at once (per command, all threads).
    uint64_t memory = uint64_t{256} << 20;
};

struct protect_options : common_options {
    std::string file;
    std::string sidecar;  // default: file + ".kel"
    int parity = kDefaultParity;
    uint32_t row_size = 0;         // 0: default_row_size()
    uint64_t burst = kBurstBytes;  // sets the stripes per group
    uint32_t stripes = 0;          // when not 0: exactly this many stripes per group
    std::string name;              // name stored in the header; default: base name of file
};

struct verify_options : common_options {
    std::string file;
    std::string sidecar;
    bool json = false;
};

struct repair_options : common_options {
    std::string file;
    std::string sidecar;
    std::string output;  // empty: in place
};

struct info_options {
    std::string sidecar;
    bool json = false;
};

struct demo_options : common_options {
    uint64_t size = uint64_t{32} << 20;
    std::string dir;  // empty: the system's temporary folder
};

class workers;

// Writes the sidecar and returns its header.
header protect_file(const protect_options& o, workers& pool);

int run_protect(const protect_options& o);
int run_verify(const verify_options& o);
int run_repair(const repair_options& o);
int run_info(const info_options& o);
int run_demo(const demo_options& o);

// "12.3 MiB (12897484 bytes)"-style sizes for messages.
std::string describe_bytes(uint64_t bytes);

}  // namespace keldi::tool
