// Every distinct block shape of the named standard codes (DVB, CD, each QR
// version and level, each Data Matrix size) through the C++ encoder and
// decoder against Debian's libfec (a test-only dependency) set up for the
// same code.
//
// How the codes line up: init_rs_char(symsize 8, gfpoly = the code's
// polynomial, fcr = first_root, prim 1, nroots = n - k, pad = 255 - n) is
// the code. encode_rs_char takes the k message bytes and writes the n - k
// parity bytes, the codeword's layout here. decode_rs_char takes the n
// bytes of the shortened word and erasure positions in that word's own
// numbering (0 = its first byte), as ours; it writes into eras_pos (room for
// n - k) the positions of the errata it located and returns their count, or
// -1. Those include erasures whose byte happened to be right, mostly but not
// always (with room to spare below the bound it can leave one out), so its
// list lies between the bytes that changed and all errors and erasures; our
// decode_result lists exactly the bytes it changed.
//
// Beyond the capability no decoder promises the sent codeword; ours must
// then either fail with the word as received or give a codeword of the
// shortened code (its parity re-derived from its message part: a word whose
// full-length form had a nonzero symbol in the omitted leading places would
// fail that). libfec's outcomes there are counted and printed, not judged.
#include <gtest/gtest.h>

extern "C" {
#include <fec.h>
}

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "keldi/codes.hpp"
#include "support/standard_shapes.h"
#include "support/test_support.h"

using keldi_test::randomPositions;

namespace {

using keldi_test::NamedShape;

constexpr keldi::algorithm kAlgorithms[] = {keldi::algorithm::berlekamp_massey, keldi::algorithm::euclid};
const char* name(keldi::algorithm a) { return a == keldi::algorithm::euclid ? "Euclid" : "Berlekamp-Massey"; }

struct FecFree {
    void operator()(void* rs) const { free_rs_char(rs); }
};
using FecCodec = std::unique_ptr<void, FecFree>;

FecCodec libfecFor(const keldi::code& c) {
    return FecCodec(init_rs_char(c.m, static_cast<int>(c.polynomial), c.first_root, 1, c.parity(), 255 - c.n));
}

template <class Rng>
std::vector<uint8_t> randomBytes(Rng& rng, int count) {
    return keldi_test::randomSymbols(rng, static_cast<std::size_t>(count), 256);
}

// A damaged copy of sent: nu errors (bytes changed), then e erasures (bytes
// set at random, possibly to what they were), at distinct random places.
struct Damage {
    std::vector<uint8_t> word;
    std::vector<int> errors, erasures;
};
template <class Rng>
Damage damage(Rng& rng, const std::vector<uint8_t>& sent, int nu, int e) {
    Damage d{sent, {}, {}};
    const std::vector<int> places = randomPositions(rng, static_cast<int>(sent.size()), nu + e);
    d.errors.assign(places.begin(), places.begin() + nu);
    d.erasures.assign(places.begin() + nu, places.end());
    for (int p : d.errors) d.word[static_cast<std::size_t>(p)] ^= static_cast<uint8_t>(1 + rng() % 255);
    for (int p : d.erasures) d.word[static_cast<std::size_t>(p)] = static_cast<uint8_t>(rng() % 256);
    return d;
}

// The places where a and b differ, increasing.
std::vector<int> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<int> out;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) out.push_back(static_cast<int>(i));
    return out;
}

std::vector<int> positionsOf(const keldi::decode_result& r) { return {r.positions().begin(), r.positions().end()}; }

TEST(StandardCodesLibfec, ParityIsLibfecsForEveryShape) {
    auto rng = keldi_test::seededRng("StandardCodesLibfec.ParityIsLibfecsForEveryShape", 0x57A9DC0DE);
    for (const NamedShape& s : keldi_test::standardShapes()) {
        SCOPED_TRACE(s.where);
        const FecCodec fec = libfecFor(s.code);
        ASSERT_NE(fec, nullptr) << s.code;
        const keldi::encoder enc(s.code);
        for (int trial = 0; trial < 4; ++trial) {
            std::vector<uint8_t> message = randomBytes(rng, s.code.k);
            std::vector<uint8_t> ours(static_cast<std::size_t>(s.code.parity()));
            std::vector<uint8_t> theirs(ours.size());
            enc.append_parity(message, ours);
            encode_rs_char(fec.get(), message.data(), theirs.data());
            ASSERT_EQ(ours, theirs) << s.code << ", trial " << trial;
        }
    }
}

TEST(StandardCodesLibfec, WithinCapabilityBothRestoreTheCodeword) {
    auto rng = keldi_test::seededRng("StandardCodesLibfec.WithinCapabilityBothRestoreTheCodeword", 0xC0DE5EED);
    for (const NamedShape& s : keldi_test::standardShapes()) {
        SCOPED_TRACE(s.where);
        const int d = s.code.parity();
        const FecCodec fec = libfecFor(s.code);
        ASSERT_NE(fec, nullptr) << s.code;
        const keldi::encoder enc(s.code);
        const keldi::decoder dec(s.code);
        // Errors to the bound, erasures to the bound, then random erasures
        // with errors to the bound (even trials) or fewer (odd ones).
        for (int trial = 0; trial < 12; ++trial) {
            int nu = d / 2, e = d % 2;
            if (trial == 1) {
                nu = 0;
                e = d;
            } else if (trial > 1) {
                e = static_cast<int>(rng() % (d + 1));
                nu = (d - e) / 2;
                if (trial % 2 == 1) nu = static_cast<int>(rng() % (nu + 1));
            }
            SCOPED_TRACE(testing::Message() << s.code << ", " << nu << " errors, " << e << " erasures");
            const std::vector<uint8_t> sent = enc.encode(randomBytes(rng, s.code.k));
            const Damage dmg = damage(rng, sent, nu, e);
            const std::vector<int> changed = differences(dmg.word, sent);

            for (keldi::algorithm a : kAlgorithms) {
                std::vector<uint8_t> word = dmg.word;
                const keldi::decode_result r = dec.decode(word, dmg.erasures, a);
                EXPECT_TRUE(r) << name(a);
                EXPECT_EQ(word, sent) << name(a);
                EXPECT_EQ(positionsOf(r), changed) << name(a);
                EXPECT_EQ(r.corrected, static_cast<int>(changed.size())) << name(a);
            }

            std::vector<uint8_t> theirs = dmg.word;
            std::vector<int> erasPos(static_cast<std::size_t>(d), 0);
            std::copy(dmg.erasures.begin(), dmg.erasures.end(), erasPos.begin());
            const int located = decode_rs_char(fec.get(), theirs.data(), erasPos.data(), e);
            EXPECT_EQ(theirs, sent) << "libfec";
            ASSERT_GE(located, 0) << "libfec";
            erasPos.resize(static_cast<std::size_t>(located));
            std::sort(erasPos.begin(), erasPos.end());
            std::vector<int> errata = dmg.errors;
            errata.insert(errata.end(), dmg.erasures.begin(), dmg.erasures.end());
            std::sort(errata.begin(), errata.end());
            EXPECT_TRUE(std::includes(errata.begin(), errata.end(), erasPos.begin(), erasPos.end()))
                << "libfec located a place that was neither an error nor an erasure";
            EXPECT_TRUE(std::includes(erasPos.begin(), erasPos.end(), changed.begin(), changed.end()))
                << "libfec did not list a place it changed";
        }
    }
}

TEST(StandardCodesLibfec, BeyondCapabilityOursFailsCleanlyOrGivesACodeword) {
    auto rng = keldi_test::seededRng("StandardCodesLibfec.BeyondCapabilityOursFailsCleanlyOrGivesACodeword", 0xBE70D);
    long oursFailed = 0, oursOther = 0, libfecFailed = 0, libfecCodeword = 0, libfecNonCodeword = 0, trials = 0;
    for (const NamedShape& s : keldi_test::standardShapes()) {
        SCOPED_TRACE(s.where);
        const int d = s.code.parity();
        const FecCodec fec = libfecFor(s.code);
        ASSERT_NE(fec, nullptr) << s.code;
        const keldi::encoder enc(s.code);
        const keldi::decoder dec(s.code);
        const auto isCodeword = [&](const std::vector<uint8_t>& w) {
            const std::vector<uint8_t> message(w.begin(), w.begin() + s.code.k);
            return enc.encode(message) == w;
        };
        // One error past the bound, without erasures and then with some.
        for (int trial = 0; trial < 6; ++trial) {
            const int erasures = trial == 0 ? 0 : static_cast<int>(rng() % (d - 1));
            const int nu = (d - erasures) / 2 + 1;
            SCOPED_TRACE(testing::Message() << s.code << ", " << nu << " errors, " << erasures << " erasures");
            const std::vector<uint8_t> sent = enc.encode(randomBytes(rng, s.code.k));
            const Damage dmg = damage(rng, sent, nu, erasures);
            ++trials;

            for (keldi::algorithm a : kAlgorithms) {
                std::vector<uint8_t> word = dmg.word;
                const keldi::decode_result r = dec.decode(word, dmg.erasures, a);
                if (!r) {
                    ++oursFailed;
                    EXPECT_EQ(r.outcome, keldi::status::decode_failure) << name(a);
                    EXPECT_EQ(r.corrected, 0) << name(a);
                    EXPECT_EQ(word, dmg.word) << name(a) << ": a failed decode changed the word";
                } else {
                    ++oursOther;
                    EXPECT_TRUE(isCodeword(word)) << name(a) << ": reported success on a non-codeword";
                    EXPECT_EQ(positionsOf(r), differences(word, dmg.word)) << name(a);
                }
            }

            std::vector<uint8_t> theirs = dmg.word;
            std::vector<int> erasPos(static_cast<std::size_t>(d), 0);
            std::copy(dmg.erasures.begin(), dmg.erasures.end(), erasPos.begin());
            if (decode_rs_char(fec.get(), theirs.data(), erasPos.data(), erasures) < 0) {
                ++libfecFailed;
            } else {
                ++(isCodeword(theirs) ? libfecCodeword : libfecNonCodeword);
            }
        }
    }
    std::printf(
        "beyond capability, %ld words: ours (both algorithms) %ld failed, %ld other codeword; libfec %ld failed, "
        "%ld other codeword, %ld success on a non-codeword\n",
        trials, oursFailed, oursOther, libfecFailed, libfecCodeword, libfecNonCodeword);
}

}  // namespace
