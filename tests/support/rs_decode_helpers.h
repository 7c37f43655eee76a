// Test helpers for the Reed-Solomon decoders: a reference code written from
// the definitions (generator, systematic encoding, syndromes, with products
// by the bit-serial oracle; sharing no code with the library), a decoder
// context with its work buffer, and random error patterns.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "keldi.h"
#include "support/test_support.h"

namespace keldi_test {

// RS(n, k) over a TestField with generator roots r alpha^i, i < n - k.
// Words are in the library's order: byte t is the coefficient of x^(n-1-t).
class RefCode {
public:
    RefCode(const TestField& field, int k, uint8_t root) : f_(field), n_(field.order() - 1), k_(k), root_(root) {
        uint8_t beta = root;
        gen_ = {1};
        for (int i = 0; i < n_ - k_; ++i) {
            roots_.push_back(beta);
            // gen *= (x + beta)
            std::vector<uint8_t> next(gen_.size() + 1, 0);
            for (std::size_t j = 0; j < gen_.size(); ++j) {
                next[j + 1] ^= gen_[j];
                next[j] ^= f_.mul(beta, gen_[j]);
            }
            gen_ = next;
            beta = f_.mul(beta, f_.alpha());
        }
    }
    int n() const { return n_; }
    int k() const { return k_; }
    int d() const { return n_ - k_; }
    uint8_t root() const { return root_; }
    const TestField& field() const { return f_; }

    // message first, then the remainder of x^(n-k) M(x) mod g(x), highest
    // degree first.
    std::vector<uint8_t> encode(const std::vector<uint8_t>& message) const {
        const int d = n_ - k_;
        std::vector<uint8_t> rem(d, 0);  // rem[i]: coefficient of x^i
        for (int t = 0; t < k_; ++t) {
            const uint8_t feedback = message[t] ^ rem[d - 1];
            for (int i = d - 1; i > 0; --i) rem[i] = rem[i - 1] ^ f_.mul(feedback, gen_[i]);
            rem[0] = f_.mul(feedback, gen_[0]);
        }
        std::vector<uint8_t> word(message.begin(), message.end());
        for (int i = d - 1; i >= 0; --i) word.push_back(rem[i]);
        return word;
    }

    std::vector<uint8_t> syndromes(const uint8_t* word) const {
        std::vector<uint8_t> s;
        for (uint8_t beta : roots_) {
            uint8_t acc = 0;
            for (int t = 0; t < n_; ++t) acc = static_cast<uint8_t>(f_.mul(acc, beta) ^ word[t]);
            s.push_back(acc);
        }
        return s;
    }
    bool isCodeword(const uint8_t* word) const {
        for (uint8_t v : syndromes(word))
            if (v != 0) return false;
        return true;
    }
    bool isCodeword(const std::vector<uint8_t>& word) const { return isCodeword(word.data()); }

    template <class Rng>
    std::vector<uint8_t> randomCodeword(Rng& rng) const {
        return encode(randomSymbols(rng, static_cast<std::size_t>(k_), f_.order()));
    }

private:
    const TestField& f_;
    int n_, k_;
    uint8_t root_;
    std::vector<uint8_t> roots_;
    std::vector<uint8_t> gen_;
};

enum class Which { BM, EE };
inline const char* name(Which w) { return w == Which::BM ? "BM" : "EE"; }
inline constexpr Which kBoth[] = {Which::BM, Which::EE};

// A decoder context (at a chosen offset from a 16-aligned address, in a
// guarded area of exactly the reported size) and work buffers of exactly the
// reported sizes.
class TestDecoder {
public:
    TestDecoder(const TestField& field, int k, uint8_t root, std::size_t contextOffset = 0)
        : context_(contextSize(field.order() - 1, k), contextOffset, 0) {
        const int n = field.order() - 1;
        ctx_ = reinterpret_cast<RSDecodeContext_8u*>(context_.data());
        status_ = kelsRSDecodeInit_8u(n, k, field.ctx(), root, ctx_);
        EXPECT_EQ(kelsRSDecodeBMGetBufferSize_8u(ctx_, &bmSize_), STATUS_OK);
        EXPECT_EQ(kelsRSDecodeEEGetBufferSize_8u(ctx_, &eeSize_), STATUS_OK);
        work_.assign(workSize(), 0);
    }
    Status initStatus() const { return status_; }
    const RSDecodeContext_8u* ctx() const { return ctx_; }
    int32_t bufferSize(Which w) const { return w == Which::BM ? bmSize_ : eeSize_; }
    // Enough work buffer for either decoder.
    std::size_t workSize() const { return static_cast<std::size_t>(std::max(bmSize_, eeSize_)); }

    Status decode(Which w, uint8_t* word, const int32_t* erasures, int32_t count, uint8_t* work) const {
        return w == Which::BM ? kelsRSDecodeBM_8u(erasures, count, word, ctx_, work)
                              : kelsRSDecodeEE_8u(erasures, count, word, ctx_, work);
    }
    // An empty list is passed as a null pointer with count 0.
    Status decode(Which w, std::vector<uint8_t>& word, const std::vector<int32_t>& erasures, uint8_t* work) const {
        return decode(w, word.data(), erasures.empty() ? nullptr : erasures.data(),
                      static_cast<int32_t>(erasures.size()), work);
    }
    Status decode(Which w, std::vector<uint8_t>& word, const std::vector<int32_t>& erasures = {}) {
        return decode(w, word, erasures, work_.data());
    }

private:
    static std::size_t contextSize(int n, int k) {
        int32_t size = 0;
        EXPECT_EQ(kelsRSDecodeGetSize_8u(n, k, &size), STATUS_OK);
        return static_cast<std::size_t>(size);
    }

    Guarded context_;
    RSDecodeContext_8u* ctx_ = nullptr;
    Status status_ = STATUS_OK;
    int32_t bmSize_ = 0, eeSize_ = 0;
    std::vector<uint8_t> work_;
};

// Nonzero value below the order.
template <class Rng>
uint8_t randomNonzero(Rng& rng, int order) {
    return static_cast<uint8_t>(1 + rng() % (order - 1));
}

// Errors and erasures at errors + erasures distinct random positions of word:
// the first `errors` get a nonzero value added, the rest an arbitrary value
// (perhaps the one they had). Returns the erased positions.
template <class Rng>
std::vector<int32_t> addErrata(std::vector<uint8_t>& word, Rng& rng, int order, int errors, int erasures) {
    const std::vector<int32_t> positions = randomPositions(rng, static_cast<int>(word.size()), errors + erasures);
    for (int i = 0; i < errors; ++i) word[positions[i]] ^= randomNonzero(rng, order);
    std::vector<int32_t> erased(positions.begin() + errors, positions.end());
    for (int32_t p : erased) word[p] = static_cast<uint8_t>(rng() % order);
    return erased;
}

}  // namespace keldi_test
