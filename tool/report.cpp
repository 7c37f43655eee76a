/*
 * Turns byte counts, ranges and sidecar parameters into the text and JSON that the commands print.
 * Row ranges go through file_ranges to become byte ranges, which list_ranges words for people and
 * json_ranges writes for programs. Ranges stay half-open in all of this, and describe_range alone
 * shows an inclusive last byte. The functions share no state, so they can be called in any order.
 */
#include "report.h"

#include <cstdio>

namespace keldi::tool {

std::string describe_bytes(uint64_t bytes) {
    if (bytes == 1) return "1 byte";
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double v = static_cast<double>(bytes) / 1024;
    int u = 0;
    // 64 bits hold less than 16 EiB, so the bound on u keeps the index at the last unit without
    // losing a step.
    while (v >= 1024 && u < 5) {
        v /= 1024;
        ++u;
    }
    char text[32];
    // About three significant digits: 1536 bytes gives "1.50 KiB", 65536 gives "64.0 KiB" and
    // 204800 gives "200 KiB".
    std::snprintf(text, sizeof text, v < 10 ? "%.2f %s" : v < 100 ? "%.1f %s" : "%.0f %s", v, units[u]);
    return text;
}

// Needs a non-empty range, since the last byte is printed as end - 1.
std::string describe_range(const index_range& r) {
    const uint64_t n = r.end - r.begin;
    if (n == 1) return "byte " + std::to_string(r.begin);
    return "bytes " + std::to_string(r.begin) + "-" + std::to_string(r.end - 1) + " (" + describe_bytes(n) + ")";
}

std::string list_ranges(const std::vector<index_range>& ranges, const std::string& indent, std::size_t limit) {
    std::string out;
    // Both tests use the same limit: 15 ranges with a limit of 12 print 12 lines and "... and 3
    // more", while SIZE_MAX prints them all.
    for (std::size_t i = 0; i < ranges.size() && i < limit; ++i) out += indent + describe_range(ranges[i]) + "\n";
    if (ranges.size() > limit) out += indent + "... and " + std::to_string(ranges.size() - limit) + " more\n";
    return out;
}

std::vector<index_range> file_ranges(const layout& l, const std::vector<index_range>& rows) {
    std::vector<index_range> out;
    for (const auto& r : rows) {
        const uint64_t begin = l.data_row_offset(r.begin);
        // The last row may be short, so its end is cut to the file size: with 100-byte rows and a
        // 250-byte file, row 2 covers [200, 250).
        const uint64_t end = std::min(l.file_size(), l.data_row_offset(r.end));
        // Ranges that touch are joined, which relies on `rows` being in increasing order.
        if (!out.empty() && out.back().end == begin) {
            out.back().end = end;
        } else {
            out.push_back({begin, end});
        }
    }
    return out;
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        // Where char is signed, UTF-8 bytes would be negative and fall into the control character
        // branch below; as unsigned they pass through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string json_ranges(const std::vector<index_range>& ranges) {
    std::string out = "[";
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (i != 0) out += ",";
        // The length replaces the exclusive end: [100, 150) becomes offset 100, length 50.
        out += "{\"offset\":" + std::to_string(ranges[i].begin) +
               ",\"length\":" + std::to_string(ranges[i].end - ranges[i].begin) + "}";
    }
    return out + "]";
}

std::string describe_protection(const header& h, const layout& l, const std::string& indent) {
    std::string out;
    const double overhead =
        h.file_size == 0 ? 0.0 : 100.0 * static_cast<double>(h.sidecar_size) / static_cast<double>(h.file_size);
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.1f%%", overhead);
    out += indent + "protects    " + json_string(h.name) + ", " + describe_bytes(h.file_size) +
           (h.file_size >= 1024 ? " (" + std::to_string(h.file_size) + " bytes)" : std::string()) + "\n";
    out += indent + "sidecar     " + describe_bytes(h.sidecar_size) + ", " + pct + " of the file\n";
    out += indent + "rows        " + std::to_string(l.data_rows()) + " of " + std::to_string(h.row_size) + " bytes, " +
           std::to_string(l.parity_rows()) + " parity rows\n";
    // An empty file has no group 0 to ask for.
    const group_shape g0 = l.groups() > 0 ? l.group(0) : group_shape{};
    // A single group may use fewer stripes than the header asks for, so the real count is shown.
    const uint64_t stripes = l.groups() == 1 ? g0.stripes : h.stripes;
    if (l.data_rows() == 0) {
        out += indent + "stripes     none: the file is empty\n";
        return out;
    }
    out += indent + "stripes     " + std::to_string(l.groups()) + (l.groups() == 1 ? " group" : " groups") + " of " +
           std::to_string(stripes) + (stripes == 1 ? " stripe" : " stripes") + "; a stripe holds up to " +
           std::to_string(g0.max_stripe_rows()) + " data rows and " + std::to_string(h.parity) + " parity rows\n";
    const uint64_t burst = l.guaranteed_burst();
    if (l.data_rows() > 0) {
        // guaranteed_burst never exceeds the file size, so reaching it means that no span of
        // damage is too long.
        if (burst >= h.file_size) {
            out += indent + "repairs     any damage to the file while the sidecar is intact\n";
        } else {
            out += indent + "repairs     any damaged span of up to " + describe_bytes(burst) + " (" +
                   std::to_string(burst) + " bytes), any damage leaving at most " + std::to_string(h.parity) +
                   " damaged rows in each stripe, and sparse damage (a few bytes per row) beyond that\n";
        }
    }
    return out;
}

}  // namespace keldi::tool
