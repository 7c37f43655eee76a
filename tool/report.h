// Text and JSON pieces of the commands' reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "row_set.h"
#include "sidecar.h"

namespace keldi::tool {

std::string describe_bytes(uint64_t bytes);
// "bytes 65536-131071 (64.0 KiB)"; ranges are [begin, end).
std::string describe_range(const index_range& r);
// The ranges one per line with `indent`, at most `limit` of them and a line
// saying how many more there are.
std::string list_ranges(const std::vector<index_range>& ranges, const std::string& indent, std::size_t limit = 12);

// Byte ranges of the file covered by data rows (entries) in `rows`.
std::vector<index_range> file_ranges(const layout& l, const std::vector<index_range>& rows);

std::string json_string(const std::string& s);
// [{"offset":..,"length":..},...]
std::string json_ranges(const std::vector<index_range>& ranges);

// The lines `info` prints about a sidecar, also used by protect and demo.
std::string describe_protection(const header& h, const layout& l, const std::string& indent);

}  // namespace keldi::tool
