// What verify and repair both start with: every data row of the file and
// every parity row of the sidecar hashed and compared with the table, and
// the stripes that hold damaged data rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "hash_table.h"
#include "progress.h"
#include "row_set.h"
#include "stripe_repair.h"
#include "workers.h"

namespace keldi::tool {

struct survey {
    std::string file_path, sidecar_path;
    std::unique_ptr<sidecar_reader> sidecar;
    file data;
    uint64_t file_size = 0;  // as found
    row_set bad;             // entries: data rows r, parity rows D + q
    row_set unknown;         // entries whose hash both table copies lost
    uint64_t known_data_rows = 0;
    uint64_t matched_data_rows = 0;

    const layout& geometry() const { return sidecar->geometry(); }
    const header& head() const { return sidecar->head(); }
    uint64_t data_end() const { return std::min(file_size, geometry().file_size()); }
    bool has_bad_data() const;
    bool has_unknown_data() const;
    // Data rows as entries that are damaged or unknown.
    row_set suspect_data() const;
    // Sidecar byte ranges: header copies, table chunks, parity rows.
    std::vector<index_range> sidecar_damage() const;
    // Every known data row is damaged (and there is one): the file looks like another one.
    bool nothing_matches() const { return known_data_rows > 0 && matched_data_rows == 0; }
};

// Opens both files and hashes everything. The sidecar opens first, so that
// a missing file can be named with what the sidecar says it protects.
survey survey_rows(const std::string& file_path, const std::string& sidecar_path, workers& pool, bool quiet,
                   uint64_t memory);

// The XXH3 of the protected bytes of the file as it is: [0, min(size, F)),
// zeros for what is missing, up to F.
uint64_t file_hash_as_found(const survey& in, workers& pool, uint64_t memory);

// One job per stripe with a damaged or unknown data row, in file order.
std::vector<stripe_job> data_stripe_jobs(const survey& in);

}  // namespace keldi::tool

namespace keldi::tool {

// What the survey means for the file's data.
struct assessment {
    bool data_intact = false;      // the protected bytes are the original's
    bool sidecar_damaged = false;  // header copy, table chunk or parity row
    bool other_file = false;       // the sidecar was made for another file
    std::vector<stripe_job> jobs;  // stripes with damaged or unknown data rows
    uint64_t beyond_parity = 0;    // of them, with more than d suspect rows
    // Data rows (as entries) a trial decode could not restore; filled only
    // when the trial ran.
    row_set unrepairable;
};

// Decides whether the data is intact and which stripes need repair. With
// `trial`, stripes holding more suspect rows than parity rows are decoded in
// memory to learn whether they can be restored. The sidecar counts as made
// for another file when no data row matches and either the name or size
// differs or the damage cannot be repaired.
assessment assess(const survey& in, workers& pool, uint64_t memory, bool trial);

// The message of exit_other_file, naming the file the sidecar was made for.
std::string other_file_message(const survey& in);

}  // namespace keldi::tool
