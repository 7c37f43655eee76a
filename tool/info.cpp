// info: what a sidecar says about itself.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "errors.h"
#include "hash_table.h"
#include "report.h"

namespace keldi::tool {

namespace {

// The sidecar, or for a protected file given in its place, a message that
// names the sidecar to ask about.
sidecar_reader open_for_info(const std::string& path) {
    try {
        // The reader holds a mutex and cannot be moved; returning the temporary directly builds it
        // in the caller's variable.
        return sidecar_reader(path);
    } catch (const tool_error& e) {
        // Other errors, such as an unreadable file, pass through unchanged. The hint appears only
        // if a file named path plus .kel exists, as it does when the protected file itself was
        // given.
        if (e.code() != exit_bad_sidecar || !std::filesystem::exists(path + ".kel")) throw;
        fail(e.code(), std::string(e.what()) + " (its sidecar is " + path + ".kel: keldi info " + path + ".kel)");
    }
}

}  // namespace

int run_info(const info_options& o) {
    const sidecar_reader s = open_for_info(o.sidecar);
    const header& h = s.head();
    const layout& l = s.geometry();
    // No table chunk has been loaded here, so this holds only header copies and trailing bytes;
    // info does not check the hash table.
    const std::vector<index_range> header_damage = s.damaged_ranges();
    if (o.json) {
        std::ostringstream j;
        j << "{\"sidecar\":" << json_string(o.sidecar) << ",\"format_version\":" << h.version
          << ",\"protected_name\":" << json_string(h.name) << ",\"protected_size\":" << h.file_size
          << ",\"file_hash\":\"" << std::hex;
        // The width applies to the next value only, so just the hash is padded: 0x1a prints as
        // 000000000000001a.
        j.width(16);
        j.fill('0');
        // int{} is needed because the parity and first root are byte-sized and a stream would
        // print them as characters.
        j << h.file_hash << std::dec << "\",\"row_size\":" << h.row_size << ",\"parity\":" << int{h.parity}
          << ",\"field_polynomial\":" << h.polynomial << ",\"first_root\":" << int{h.first_root}
          << ",\"stripes_per_group\":" << h.stripes << ",\"groups\":" << l.groups()
          << ",\"data_rows\":" << l.data_rows() << ",\"parity_rows\":" << l.parity_rows()
          << ",\"sidecar_size\":" << h.sidecar_size << ",\"guaranteed_burst\":" << l.guaranteed_burst()
          << ",\"damaged_header_ranges\":" << json_ranges(header_damage) << "}\n";
        std::cout << j.str();
        return 0;
    }
    std::ostringstream out;
    // Sixteen hex digits and the terminating zero.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h.file_hash));
    out << "sidecar     " << o.sidecar << ", keldi format version " << h.version << "\n";
    out << describe_protection(h, l, "");
    out << "code        Reed-Solomon over GF(2^8) mod 0x" << std::hex << h.polynomial << std::dec
        << ", first root alpha^" << int{h.first_root} << "\n";
    out << "file hash   " << hash << " (XXH3-64 of the whole file)\n";
    if (!header_damage.empty()) {
        out << "damaged     " << header_damage.size() << " header copy or trailing range(s):\n"
            << list_ranges(header_damage, "              ");
    }
    std::cout << out.str();
    // Damage listed above does not change the exit code: the sidecar could still be read from its
    // good header copy.
    return 0;
}

}  // namespace keldi::tool
