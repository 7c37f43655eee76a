// protect: the sidecar of a file, one group at a time. A group that fits in
// the memory bound is read whole (its rows hashed as they arrive), its
// stripes encoded in parallel and its parity rows hashed and written; a
// larger one is hashed by a streaming pass and then encoded a few stripes,
// or for very long rows a window of columns, at a time.
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "buffer.h"
#include "codes.h"
#include "commands.h"
#include "errors.h"
#include "file_io.h"
#include "hash.h"
#include "hash_table.h"
#include "progress.h"
#include "report.h"
#include "scan.h"
#include "workers.h"

namespace keldi::tool {

namespace {

// Columns [c0, c1) of one stripe. A parity byte depends only on the data bytes in its own column,
// so pieces can be encoded in any order and at the same time.
struct encode_piece {
    uint32_t stripe;
    uint64_t c0, c1;
};

// Pieces of the encoding work for the given stripes: whole stripes when
// there are enough for every worker, else column ranges of each.
std::vector<encode_piece> pieces_for(uint32_t s0, uint32_t s1, uint64_t width, unsigned workers) {
    // Needs s1 > s0, since it divides by the number of stripes.
    std::vector<encode_piece> out;
    const uint32_t stripes = s1 - s0;
    uint64_t parts = 1;
    // Aims at two pieces or more per worker. With 3 stripes, 8 workers and rows of 4096 bytes,
    // parts is 6 and step 683, rounded up to 704, which gives 6 pieces per stripe and 18 in all.
    if (stripes < 2 * workers) parts = (2 * workers + stripes - 1) / stripes;
    uint64_t step = (width + parts - 1) / parts;
    // Cuts fall on multiples of 64 columns, so only the last piece of a stripe can have an odd
    // length. Narrow rows therefore give fewer pieces than asked for.
    step = std::max<uint64_t>(64, (step + 63) / 64 * 64);
    for (uint32_t s = s0; s < s1; ++s) {
        for (uint64_t c = 0; c < width; c += step) out.push_back({s, c, std::min(width, c + step)});
    }
    return out;
}

// Carries one file through hashing and encoding, a group at a time. Its members are references to
// the caller's objects, which must outlive it, plus buffers reused from group to group.
class protector {
public:
    protector(const protect_options& o, workers& pool, const file& in, const layout& l, pending_output& out)
        : o_(o),
          pool_(pool),
          in_(in),
          l_(l),
          out_(out),
          codes_(l.parity()),
          table_(out, l),
          shown_("protect", l.file_size(), o.quiet) {}

    uint64_t run() {
        // Groups must be taken in file order because file_hash_ runs on from one to the next.
        for (uint64_t g = 0; g < l_.groups(); ++g) {
            const group_shape gs = l_.group(g);
            const uint64_t R = l_.row_size();
            // Data and parity of the whole group: 4 stripes of 223 data and 32 parity rows of 4096
            // bytes need 4 * 255 * 4096 = 4177920 bytes.
            const uint64_t whole = uint64_t{gs.stripes} * (gs.max_stripe_rows() + d()) * R;
            if (whole <= o_.memory) {
                resident(gs);
            } else {
                streamed(gs);
            }
            // Counts full rows even where the file's last row is short, so the total can be
            // overshot; the progress line caps its percentage at 100.
            shown_.advance(gs.rows * R);
        }
        // Throws on an incomplete chunk before the caller has written any header.
        table_.finish();
        return file_hash_.digest();
    }

private:
    // Widened to 64 bits so that the size products it enters are computed in 64 bits.
    uint64_t d() const { return static_cast<uint64_t>(l_.parity()); }
    row_source source() const { return {&in_, 0, l_.row_size(), l_.file_size(), l_.file_size()}; }

    void put_hashes(const row_batch& b) { table_.put(b.first, b.hashes, b.count); }

    // Encodes the stripes of `pieces`; data row j of stripe s at
    // data(s, j), parity row p at parity(s, p), each `stride` bytes wide.
    template <class Data, class Parity>
    void encode(const group_shape& gs, const std::vector<encode_piece>& pieces, Data data, Parity parity,
                std::function<void()> beside = {}) {
        // When given, beside becomes task 0 and the pieces move up by one, so it shares the pool
        // with the encoding and has finished when run() returns.
        const std::size_t extra = beside ? 1 : 0;
        pool_.run(pieces.size() + extra, [&](std::size_t t, unsigned) {
            if (t < extra) {
                beside();
                return;
            }
            const encode_piece& p = pieces[t - extra];
            const uint32_t k = gs.stripe_rows(p.stripe);
            // Room for the longest stripe: a Reed-Solomon code over GF(2^8) has at most 255 rows,
            // data and parity together. The parity array requires d() to be at most 128.
            std::array<const uint8_t*, 255> in{};
            std::array<uint8_t*, 128> par{};
            for (uint32_t j = 0; j < k; ++j) in[j] = data(p.stripe, j) + p.c0;
            for (uint32_t q = 0; q < d(); ++q) par[q] = parity(p.stripe, q) + p.c0;
            // The coder is looked up for each piece because stripes of one group can have
            // different numbers of data rows.
            codes_.coder(k).encode(std::span<const uint8_t* const>(in.data(), k),
                                   std::span<uint8_t* const>(par.data(), static_cast<std::size_t>(d())), p.c1 - p.c0);
        });
    }

    // Hashes and writes parity rows: `count` rows at `rows`, `stride` bytes
    // apart, the first being parity row `first` of the sidecar.
    void emit_parity(const uint8_t* rows, uint64_t stride, uint64_t first, uint64_t count) {
        const uint64_t R = l_.row_size();
        hashes_.resize(static_cast<std::size_t>(count));
        // About 1 MiB of rows per task, and at least one row: 256 rows when R is 4096.
        const uint64_t block = std::max<uint64_t>(1, (uint64_t{1} << 20) / R);
        pool_.run(static_cast<std::size_t>((count + block - 1) / block), [&](std::size_t t, unsigned) {
            const uint64_t q0 = t * block, q1 = std::min(count, q0 + block);
            // Only the R bytes of the row are hashed, not the gap up to the stride. Each task
            // fills its own slots of hashes_, so no lock is needed.
            for (uint64_t q = q0; q < q1; ++q) hashes_[static_cast<std::size_t>(q)] = hash_bytes(rows + q * stride, R);
            out_.write_rows(rows + q0 * stride, static_cast<std::size_t>(stride), q1 - q0, R,
                            l_.parity_offset(first + q0));
        });
        // In the table the parity rows follow all data rows: with 1000 data rows, parity row 32 is
        // entry 1032. The call waits for run() to end because put() takes the hashes as one block.
        table_.put(l_.data_rows() + first, hashes_.data(), count);
    }

    void resident(const group_shape& gs) {
        const uint64_t R = l_.row_size();
        const uint64_t T = row_stride(R);
        const uint64_t Sg = gs.stripes;
        grow(data_, gs.rows * T);
        grow(parity_, Sg * d() * T);
        // No file hash is passed to this scan; it is computed beside the encoding below.
        scan_rows(pool_, source(), gs.first_row, gs.rows, std::span<uint8_t>(data_.data(), gs.rows * T), T, nullptr,
                  [&](const row_batch& b) { put_hashes(b); });
        uint8_t* dbuf = data_.data();
        uint8_t* pbuf = parity_.data();
        // Consecutive rows belong to consecutive stripes: with 4 stripes, data row 2 of stripe 1
        // is row 2 * 4 + 1 = 9 of the group. Parity rows are interleaved alike, which lets
        // emit_parity() write them as one run.
        encode(
            gs, pieces_for(0, gs.stripes, R, pool_.size()),
            [&](uint32_t s, uint32_t j) { return dbuf + (uint64_t{j} * Sg + s) * T; },
            [&](uint32_t s, uint32_t p) { return pbuf + (uint64_t{p} * Sg + s) * T; },
            // The file hash runs beside the encoding: it must see the bytes in order.
            [&] {
                // Takes only the bytes the file really has, so the padding of a short last row
                // stays out of the file hash.
                for (uint64_t r = 0; r < gs.rows; ++r)
                    file_hash_.update(dbuf + r * T, l_.data_row_bytes(gs.first_row + r));
            });
        emit_parity(pbuf, T, gs.first_parity, Sg * d());
    }

    void streamed(const group_shape& gs) {
        const uint64_t R = l_.row_size();
        // Half the memory bound, at most 64 MiB, cut down to whole rows but never below one. With
        // a bound of 1 MiB and rows of 65536 bytes this is 8 rows.
        const uint64_t scan_bytes =
            std::max<uint64_t>(R, std::min<uint64_t>(o_.memory / 2, uint64_t{64} << 20) / R * R);
        grow(data_, scan_bytes);
        // This pass also feeds the file hash, because the encoding afterwards reads rows stripe by
        // stripe and not in file order.
        scan_rows(pool_, source(), gs.first_row, gs.rows, std::span<uint8_t>(data_.data(), scan_bytes), R, &file_hash_,
                  [&](const row_batch& b) { put_hashes(b); });
        const uint64_t kmax = gs.max_stripe_rows();
        const uint64_t per_stripe = (kmax + d()) * R;
        if (per_stripe <= o_.memory) {
            stripe_windows(gs, std::max<uint64_t>(1, o_.memory / per_stripe));
        } else {
            // Not even one stripe fits, so its rows are cut into windows of a multiple of 64
            // columns: 1 MiB over 255 rows is 4112 bytes each, rounded down to 4096.
            const uint64_t w = std::max<uint64_t>(64, o_.memory / (kmax + d()) / 64 * 64);
            for (uint32_t s = 0; s < gs.stripes; ++s) column_windows(gs, s, w);
        }
    }

    // ns stripes at a time, whole rows.
    void stripe_windows(const group_shape& gs, uint64_t ns_max) {
        const uint64_t R = l_.row_size();
        const uint64_t T = row_stride(R);
        const uint64_t Sg = gs.stripes;
        const uint64_t kmax = gs.max_stripe_rows();
        for (uint64_t s0 = 0; s0 < Sg; s0 += ns_max) {
            const uint64_t s1 = std::min(Sg, s0 + ns_max), ns = s1 - s0;
            grow(data_, kmax * ns * T);
            grow(parity_, d() * ns * T);
            uint8_t* dbuf = data_.data();
            uint8_t* pbuf = parity_.data();
            // Data row j of stripes s0..s1 are consecutive rows of the file.
            pool_.run(static_cast<std::size_t>(kmax), [&](std::size_t j, unsigned) {
                const uint64_t local = j * Sg + s0;
                // A short group has no data row j for these stripes. The buffer is left as it was
                // there, which is harmless because encode() reads only stripe_rows() rows of each
                // stripe.
                if (local >= gs.rows) return;
                // With 8 stripes, 22 rows and a window of stripes 4 to 7, j = 2 starts at row 20
                // and min(8, 22 - 16) - 4 = 2 rows are left, for stripes 4 and 5.
                const uint64_t rows = std::min(s1, gs.rows - j * Sg) - s0;
                in_.read_rows(dbuf + j * ns * T, static_cast<std::size_t>(T), rows, R,
                              l_.data_row_offset(gs.first_row + local), l_.file_size());
            });
            encode(
                gs, pieces_for(static_cast<uint32_t>(s0), static_cast<uint32_t>(s1), R, pool_.size()),
                [&](uint32_t s, uint32_t j) { return dbuf + (uint64_t{j} * ns + (s - s0)) * T; },
                [&](uint32_t s, uint32_t p) { return pbuf + (uint64_t{p} * ns + (s - s0)) * T; });
            // One call for each p: the rows of a window are consecutive in the sidecar only within
            // the same p, while the next p starts Sg rows further on.
            for (uint64_t p = 0; p < d(); ++p) {
                emit_parity(pbuf + p * ns * T, T, gs.parity_row(static_cast<uint32_t>(s0), static_cast<uint32_t>(p)),
                            ns);
            }
        }
    }

    // One stripe in windows of w columns; its parity rows are hashed as
    // they are written.
    void column_windows(const group_shape& gs, uint32_t s, uint64_t w) {
        const uint64_t R = l_.row_size();
        const uint32_t k = gs.stripe_rows(s);
        const uint64_t T = row_stride(w);
        grow(data_, uint64_t{k} * T);
        grow(parity_, d() * T);
        uint8_t* dbuf = data_.data();
        uint8_t* pbuf = parity_.data();
        // No parity row is ever whole in memory, so each has a running hash, which requires the
        // windows to be taken from left to right.
        auto states = std::make_unique<stream_hash[]>(static_cast<std::size_t>(d()));
        for (uint64_t c0 = 0; c0 < R; c0 += w) {
            const uint64_t cw = std::min(w, R - c0);
            pool_.run(k, [&](std::size_t j, unsigned) {
                const uint64_t r = gs.data_row(s, static_cast<uint32_t>(j));
                // The last argument is the end of the row's real bytes, which for a short last row
                // can lie before the end of the window.
                in_.read_padded(dbuf + j * T, static_cast<std::size_t>(cw), l_.data_row_offset(r) + c0,
                                l_.data_row_offset(r) + l_.data_row_bytes(r));
            });
            std::vector<encode_piece> pieces;
            // pieces_for() counts stripes from its first argument; the columns it returns are
            // kept, relative to the window, and the stripe number is replaced by s.
            for (const auto& p : pieces_for(0, 1, cw, pool_.size())) pieces.push_back({s, p.c0, p.c1});
            encode(
                gs, pieces, [&](uint32_t, uint32_t j) { return dbuf + uint64_t{j} * T; },
                [&](uint32_t, uint32_t p) { return pbuf + uint64_t{p} * T; });
            pool_.run(static_cast<std::size_t>(d()), [&](std::size_t p, unsigned) {
                // Each task touches only the hash state and the sidecar row of its own p, so the
                // tasks need no lock.
                states[p].update(pbuf + p * T, static_cast<std::size_t>(cw));
                out_.write_at(pbuf + p * T, static_cast<std::size_t>(cw),
                              l_.parity_offset(gs.parity_row(s, static_cast<uint32_t>(p))) + c0);
            });
        }
        for (uint32_t p = 0; p < d(); ++p) {
            const uint64_t h = states[p].digest();
            // Put one by one because the parity rows of a single stripe are not neighbours in the
            // table.
            table_.put(l_.data_rows() + gs.parity_row(s, p), &h, 1);
        }
    }

    static void grow(byte_buffer& b, uint64_t size) { b.ensure(static_cast<std::size_t>(size)); }

    const protect_options& o_;
    workers& pool_;
    const file& in_;
    const layout& l_;
    pending_output& out_;
    code_set codes_;
    table_writer table_;
    stream_hash file_hash_;
    progress shown_;
    byte_buffer data_, parity_;
    std::vector<uint64_t> hashes_;
};

}  // namespace

header protect_file(const protect_options& o, workers& pool) {
    const file in = file::open_read(o.file, "file");
    const uint64_t F = in.size();
    // Zero means not given. The row size must be settled first, since the number of stripes is
    // derived from it.
    const uint32_t R = o.row_size != 0 ? o.row_size : default_row_size(F, o.parity);
    const uint32_t S = o.stripes != 0 ? o.stripes : stripes_for(R, o.parity, o.burst);
    const layout l(F, R, o.parity, S);
    header h;
    h.file_size = F;
    h.row_size = R;
    h.parity = static_cast<uint8_t>(o.parity);
    h.stripes = S;
    h.sidecar_size = l.sidecar_size();
    h.name = o.name.empty() ? base_name(o.file) : o.name;

    // Everything is written under the .tmp name and takes the sidecar's name only at commit(). The
    // input was opened before this, so an unreadable file never gets as far as creating output.
    pending_output out(o.sidecar, o.sidecar + ".tmp");
    out.reserve(l.sidecar_size());
    out.set_size(l.sidecar_size());
    protector work(o, pool, in, l, out);
    // The header can be encoded only now, because it contains the file hash that run() returns.
    // The same bytes then go to the start and to the trailer, as the reader expects.
    h.file_hash = work.run();
    const auto bytes = encode_header(h);
    out.write_at(bytes.data(), bytes.size(), 0);
    out.write_at(bytes.data(), bytes.size(), l.trailer_offset());
    out.commit();
    return h;
}

}  // namespace keldi::tool

namespace keldi::tool {

int run_protect(const protect_options& o) {
    // Refused before the pool is started or either file is opened.
    if (o.sidecar == o.file) fail(exit_usage, "the sidecar would overwrite the file " + o.file);
    workers pool(thread_count(o.threads));
    const header h = protect_file(o, pool);
    if (!o.quiet) {
        std::printf("protected   %s -> %s\n%s", o.file.c_str(), o.sidecar.c_str(),
                    describe_protection(h, layout::of(h), "").c_str());
    }
    return exit_ok;
}

}  // namespace keldi::tool
