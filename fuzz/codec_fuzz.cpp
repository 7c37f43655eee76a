// The Reed-Solomon encoder and both decoders on any code of any field.
//
// Input: m, a field polynomial (the first irreducible one from a value the
// input gives, found by kelsGFInit_8u's own verdict), n and k (mostly a code
// that exists, now and then any pair), the first root (as alpha^b or as any
// byte), a message, then one or two decoding cases: damage the target makes
// to a real codeword within the correction capability, or any received word
// with any erasure list (any count, negative, too many, out of range,
// repeated, null).
//
// Checked: every status is the one the documented checks give, or one of
// the decoder's two outcomes; STATUS_OK only with a codeword (its syndromes
// from the definition are zero) and, within capability, with the codeword
// sent; a failure leaves the word (and for an argument error the work buffer)
// as given; the contexts are only read; the Euclidean decoder changes at
// most ceil((d - e) / 2) bytes besides the erasures. Contexts and work
// buffers have exactly the reported size, end at the end of their
// allocation, and sit at any offset from an aligned address.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

using namespace keldi_fuzz;

namespace {

using bytes = std::vector<uint8_t>;

constexpr int32_t round16(int32_t v) { return (v + 15) & ~15; }

struct code_under_test {
    ref_field f;
    int32_t n = 0, k = 0, d = 0;
    uint8_t root = 0;
    uint8_t alpha = 0;
    const RSDecodeContext_8u* decoder = nullptr;
    const RSEncodeContext_8u* encoder = nullptr;
    int32_t bm_size = 0, ee_size = 0;

    // Every syndrome W(root alpha^i), i < d, of a word highest degree first.
    bool is_codeword(const uint8_t* w) const {
        uint8_t x = root;
        for (int32_t i = 0; i < d; ++i, x = f.mul(x, alpha)) {
            uint8_t v = 0;
            for (int32_t j = 0; j < n; ++j) v = static_cast<uint8_t>(f.mul(v, x) ^ w[j]);
            if (v != 0) return false;
        }
        return true;
    }
};

// Distinct positions 0..n-1, as many as asked, in an order the input picks.
std::vector<int32_t> pick_positions(input& in, int32_t n, int32_t count) {
    std::vector<int32_t> all(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = i + static_cast<int32_t>(in.u8() % (n - i));
        std::swap(all[static_cast<std::size_t>(i)], all[static_cast<std::size_t>(j)]);
    }
    all.resize(static_cast<std::size_t>(count));
    return all;
}

enum class decoder_kind { bm, ee };

struct decode_case {
    bytes word;                    // the received word
    std::vector<int32_t> list;     // the erasure list's storage
    bool list_null = false;        // pass a null list
    int32_t count = 0;             // the erasure count passed
};

// One call of one decoder, with every check that does not need the word sent.
// Returns the status; `out` is the word after the call.
Status run_decoder(const code_under_test& c, decoder_kind kind, const decode_case& dc, std::size_t work_offset,
                   bytes& out) {
    const int32_t n = c.n, d = c.d;
    // The list is read only when it is not null and the count is not zero;
    // its storage is exactly what the count names when the count is valid,
    // nothing when it is not (no position may be read then).
    const bool list_used = !dc.list_null && dc.count != 0;
    const bool count_valid = dc.count >= 0 && dc.count <= d;
    const std::size_t stored = list_used && count_valid ? static_cast<std::size_t>(dc.count) : 0;
    tail_buffer list_buffer(stored * sizeof(int32_t));
    if (stored != 0) std::memcpy(list_buffer.data(), dc.list.data(), stored * sizeof(int32_t));
    const auto list_before = list_buffer.snapshot();
    const int32_t* list = dc.list_null ? nullptr : list_buffer.as<int32_t>();

    tail_buffer word(static_cast<std::size_t>(n));
    std::memcpy(word.data(), dc.word.data(), static_cast<std::size_t>(n));
    tail_buffer work(static_cast<std::size_t>(kind == decoder_kind::bm ? c.bm_size : c.ee_size), work_offset);
    const auto work_before = work.snapshot();
    const Status s = (kind == decoder_kind::bm ? kelsRSDecodeBM_8u : kelsRSDecodeEE_8u)(list, dc.count, word.data(),
                                                                                        c.decoder, work.data());
    out.assign(word.data(), word.data() + n);
    expect(list_buffer.same_as(list_before), "the decoder wrote its erasure list");

    // The statuses the checks give, in their order.
    Status argument = STATUS_OK;
    bool other_high = false;  // a byte not below the order where nothing is erased
    if (list_used) {
        if (!count_valid) argument = STATUS_BAD_ARGUMENT;
        else
            for (int32_t i = 0; i < dc.count; ++i)
                if (list[i] < 0 || list[i] >= n) argument = STATUS_BAD_ARGUMENT;
    }
    if (argument == STATUS_OK && c.f.m < 8) {
        for (int32_t j = 0; j < n; ++j) {
            if (dc.word[static_cast<std::size_t>(j)] < c.f.order) continue;
            // An erased byte may hold anything, also a byte outside the field.
            if (!list_used || std::find(list, list + dc.count, j) == list + dc.count) other_high = true;
        }
        if (other_high) argument = STATUS_OUT_OF_RANGE;
    }
    if (argument != STATUS_OK) {
        expect_status(s, argument, "decoder argument status");
    } else {
        expect_status_in(s, {STATUS_OK, STATUS_DECODE_FAILURE}, "decoder status");
    }
    if (s != STATUS_OK) {
        expect(out == dc.word, "a failing decoder changed the word", s);
        if (s != STATUS_DECODE_FAILURE) expect(work.same_as(work_before), "a refused decoder wrote its work buffer", s);
        return s;
    }
    expect(c.is_codeword(out.data()), "STATUS_OK without a codeword", static_cast<long>(kind));
    if (kind == decoder_kind::ee) {
        // Besides the erasures at most ceil((d - e) / 2) bytes change.
        const int32_t e = list_used ? dc.count : 0;
        int32_t changed = 0;
        for (int32_t j = 0; j < n; ++j) {
            const bool erased = list_used && std::find(list, list + e, j) != list + e;
            if (!erased && out[static_cast<std::size_t>(j)] != dc.word[static_cast<std::size_t>(j)]) ++changed;
        }
        expect(changed <= (d - e + 1) / 2, "the Euclidean decoder changed too many bytes", changed, e);
    }
    return s;
}

// Both decoders on one case; when the damage lies within the capability
// relative to `sent`, both must restore it.
void decode_both(const code_under_test& c, input& in, const decode_case& dc, const bytes& sent) {
    // Within capability: a valid list without repeats, and 2 nu + e <= d for
    // the errors nu outside it.
    bool within = false;
    const bool list_used = !dc.list_null && dc.count != 0;
    const int32_t e = list_used ? dc.count : 0;
    if (!list_used || (dc.count > 0 && dc.count <= c.d)) {
        std::vector<uint8_t> erased(static_cast<std::size_t>(c.n), 0);
        bool ok = true;
        for (int32_t i = 0; i < e && ok; ++i) {
            const int32_t p = dc.list[static_cast<std::size_t>(i)];
            if (p < 0 || p >= c.n || erased[static_cast<std::size_t>(p)]) ok = false;
            else erased[static_cast<std::size_t>(p)] = 1;
        }
        int32_t errors = 0;
        for (int32_t j = 0; j < c.n && ok; ++j)
            if (!erased[static_cast<std::size_t>(j)] && dc.word[static_cast<std::size_t>(j)] != sent[static_cast<std::size_t>(j)])
                ++errors;
        within = ok && 2 * errors + e <= c.d;
    }
    bytes out;
    for (decoder_kind kind : {decoder_kind::bm, decoder_kind::ee}) {
        const Status s = run_decoder(c, kind, dc, in.u8() & 15, out);
        if (!within) continue;
        if (s == STATUS_OUT_OF_RANGE) continue;  // an erased byte above the order, see above
        expect_status(s, STATUS_OK, kind == decoder_kind::bm ? "BM within capability" : "EE within capability");
        expect(out == sent, "decoded word is not the codeword sent", static_cast<long>(kind));
    }
}

// A case the target makes: a codeword with nu errors and e erasures,
// 2 nu + e <= d.
decode_case within_capability(const code_under_test& c, input& in, const bytes& sent) {
    decode_case dc;
    dc.word = sent;
    const int32_t e = in.in(0, c.d);
    const int32_t nu = in.in(0, (c.d - e) / 2);
    const std::vector<int32_t> places = pick_positions(in, c.n, e + nu);
    const bool raw_erasures = in.flag();
    for (int32_t i = 0; i < e + nu; ++i) {
        uint8_t& b = dc.word[static_cast<std::size_t>(places[static_cast<std::size_t>(i)])];
        if (i < e) {
            b = in.u8();  // an erased byte may hold anything
            if (!raw_erasures) b &= c.f.mask;
        } else {
            b ^= static_cast<uint8_t>(1 + in.u8() % (c.f.order - 1));
        }
    }
    dc.list.assign(places.begin(), places.begin() + e);
    dc.count = e;
    dc.list_null = e == 0 && in.flag();
    return dc;
}

// Any word and any list.
decode_case anything(const code_under_test& c, input& in, const bytes& sent) {
    decode_case dc;
    dc.word = sent;
    const uint8_t how = in.u8();
    if (how & 1) {
        in.bytes(dc.word.data(), dc.word.size());
        if (how & 2)
            for (auto& b : dc.word) b &= c.f.mask;
    } else {
        for (int32_t i = in.in(0, 40); i > 0; --i) {
            uint8_t& b = dc.word[static_cast<std::size_t>(in.in(0, c.n - 1))];
            b = how & 2 ? static_cast<uint8_t>((b ^ in.u8()) & c.f.mask) : in.u8();
        }
    }
    dc.count = how & 4 ? in.i32() : in.in(-2, c.d + 2);
    dc.list_null = (how & 0x18) == 0x18;
    const int32_t stored = std::clamp(dc.count, 0, c.d);
    for (int32_t i = 0; i < stored; ++i) {
        const int32_t p = how & 0x20 ? in.i32() : how & 0x40 ? in.in(-1, c.n) : in.in(0, c.n - 1);
        // Now and then a repeat of an earlier position.
        dc.list.push_back(i > 0 && (in.u8() & 7) == 0 ? dc.list[static_cast<std::size_t>(in.u8()) % dc.list.size()] : p);
    }
    return dc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    input in(data, size);
    const int32_t m = in.in(1, 8);
    const unsigned order = 1u << m;

    // The field: the first polynomial from the input's value on that
    // kelsGFInit_8u accepts, which must be exactly the irreducible ones.
    tail_buffer field_buffer(static_cast<std::size_t>(40 + 2 * order), in.u8() & 15);
    auto* gf = field_buffer.as<GFContext_8u>();
    unsigned poly = 0;
    for (unsigned start = in.u8(), t = 0; t < order; ++t) {
        const unsigned candidate = order | ((start + t) & (order - 1));
        uint8_t coefficients[9];
        coefficients_of(candidate, m, coefficients);
        const Status s = kelsGFInit_8u(m, coefficients, gf);
        expect_status(s, bits_irreducible(candidate) ? STATUS_OK : STATUS_BAD_ARGUMENT, "field init");
        if (s == STATUS_OK) {
            poly = candidate;
            break;
        }
    }
    code_under_test c;
    c.f = ref_field(m, poly);
    c.alpha = c.f.generator();

    // The code: mostly one that exists.
    const uint8_t shape = in.u8();
    int32_t n = static_cast<int32_t>(order) - 1, k = 0;
    if (shape & 0x80) {
        n = in.in(-1, 257);
        k = in.in(-1, 257);
    } else {
        k = n >= 2 ? in.in(1, n - 1) : 1;
    }
    uint8_t root;
    if (shape & 0x40) {
        root = in.u8();
    } else {
        root = c.f.pow(c.alpha, static_cast<uint64_t>(in.in(0, 254)));
    }
    const bool lengths_valid = n >= 2 && n <= 255 && k >= 1 && k < n;

    // Sizes, then Init at any address; a failing Init writes nothing.
    int32_t enc_size = -1, dec_size = -1;
    const Status es = kelsRSEncodeGetSize_8u(n, k, &enc_size);
    const Status ds = kelsRSDecodeGetSize_8u(n, k, &dec_size);
    expect_status(es, lengths_valid ? STATUS_OK : STATUS_OUT_OF_RANGE, "encoder size status");
    expect_status(ds, lengths_valid ? STATUS_OK : STATUS_OUT_OF_RANGE, "decoder size status");
    if (!lengths_valid) return 0;
    expect(enc_size == n - k + 65, "encoder size", enc_size);
    expect(dec_size == 5 * round16(n - k) + 1118, "decoder size", dec_size);
    Status init_want = STATUS_OK;
    if (n != static_cast<int32_t>(order) - 1) init_want = STATUS_OUT_OF_RANGE;
    else if (root == 0 || root >= order) init_want = STATUS_BAD_ARGUMENT;

    tail_buffer enc_buffer(static_cast<std::size_t>(enc_size), in.u8() & 15);
    tail_buffer dec_buffer(static_cast<std::size_t>(dec_size), in.u8() & 15);
    const auto enc_blank = enc_buffer.snapshot(), dec_blank = dec_buffer.snapshot();
    auto* enc = enc_buffer.as<RSEncodeContext_8u>();
    auto* dec = dec_buffer.as<RSDecodeContext_8u>();
    expect_status(kelsRSEncodeInit_8u(n, k, gf, root, enc), init_want, "encoder init status");
    expect_status(kelsRSDecodeInit_8u(n, k, gf, root, dec), init_want, "decoder init status");
    if (init_want != STATUS_OK) {
        expect(enc_buffer.same_as(enc_blank) && dec_buffer.same_as(dec_blank), "a failing Init wrote its buffer");
        return 0;
    }
    c.n = n;
    c.k = k;
    c.d = n - k;
    c.root = root;
    c.encoder = enc;
    c.decoder = dec;

    int32_t enc_work = -1;
    expect_status(kelsRSEncodeGetBufferSize_8u(enc, &enc_work), STATUS_OK, "encoder buffer size");
    expect(enc_work == 2 * n - k, "encoder buffer size", enc_work);
    expect_status(kelsRSDecodeBMGetBufferSize_8u(dec, &c.bm_size), STATUS_OK, "BM buffer size");
    expect_status(kelsRSDecodeEEGetBufferSize_8u(dec, &c.ee_size), STATUS_OK, "EE buffer size");
    const int32_t d = c.d, n16 = round16(n), d16 = (d + 16) & ~15, r16 = round16(d);
    expect(c.bm_size == n16 + 3 * d16 + 7 * r16 + 15, "BM buffer size", c.bm_size);
    expect(c.ee_size == n16 + ((2 * d + 16) & ~15) + 2 * d16 + 7 * r16 + 15, "EE buffer size", c.ee_size);

    // Encoding, in one of the allowed sharings of message, codeword and work.
    bytes message(static_cast<std::size_t>(k));
    in.bytes(message.data(), message.size());
    const bool raw_message = (in.u8() & 3) == 0;
    if (!raw_message)
        for (auto& b : message) b &= c.f.mask;
    const bool message_valid = std::all_of(message.begin(), message.end(), [&](uint8_t b) { return b < order; });
    const uint8_t sharing = in.u8() % 4;
    tail_buffer work(static_cast<std::size_t>(enc_work), in.u8() & 15);
    tail_buffer message_buffer(static_cast<std::size_t>(sharing == 1 ? n : k));
    tail_buffer codeword_buffer(static_cast<std::size_t>(n));
    uint8_t* msg = sharing == 2 ? work.data() : message_buffer.data();
    uint8_t* out = sharing == 1 ? message_buffer.data() : sharing == 3 ? work.data() : codeword_buffer.data();
    std::memcpy(msg, message.data(), message.size());
    const auto out_before = bytes(out, out + n);
    const Status s = kelsRSEncode_8u(msg, out, enc, work.data());
    expect_status(s, message_valid ? STATUS_OK : STATUS_OUT_OF_RANGE, "encode status");
    bytes sent;
    if (s == STATUS_OK) {
        sent.assign(out, out + n);
        expect(std::equal(message.begin(), message.end(), sent.begin()), "codeword does not start with the message");
        expect(c.is_codeword(sent.data()), "encoder output is not a codeword");
    } else {
        if (sharing == 0) expect(bytes(out, out + n) == out_before, "a failing encode wrote the codeword");
        // Decode against the codeword of the message's field elements.
        for (auto& b : message) b &= c.f.mask;
        std::memcpy(message_buffer.data(), message.data(), message.size());
        expect_status(kelsRSEncode_8u(message_buffer.data(), codeword_buffer.data(), enc, work.data()), STATUS_OK,
                      "encode status");
        sent.assign(codeword_buffer.data(), codeword_buffer.data() + n);
    }

    // Decoding; the contexts are only read.
    const auto enc_after = enc_buffer.snapshot(), dec_after = dec_buffer.snapshot();
    for (int round = 0; round < 2 && in.left() > 0; ++round) {
        const decode_case dc = in.u8() & 1 ? anything(c, in, sent) : within_capability(c, in, sent);
        decode_both(c, in, dc, sent);
    }
    // Refused before anything: null pointers, then a context of another kind.
    {
        bytes word = sent;
        tail_buffer w(static_cast<std::size_t>(c.bm_size));
        expect_status(kelsRSDecodeBM_8u(nullptr, 0, nullptr, dec, w.data()), STATUS_NULL_POINTER, "null codeword");
        expect_status(kelsRSDecodeEE_8u(nullptr, 0, word.data(), dec, nullptr), STATUS_NULL_POINTER, "null work buffer");
        expect_status(kelsRSDecodeBM_8u(nullptr, 0, word.data(),
                                        reinterpret_cast<const RSDecodeContext_8u*>(enc), w.data()),
                      STATUS_CONTEXT_MISMATCH, "encoder context given to a decoder");
        expect(word == sent, "a refused decoder wrote the word");
    }
    expect(enc_buffer.same_as(enc_after) && dec_buffer.same_as(dec_after), "a coder context changed");
    return 0;
}
