// Test helpers for the Reed-Solomon decoders: a reference code written from
// the definitions (generator, systematic encoding, syndromes; sharing no code
// with the library), a decoder context with its work buffer, and random
// error patterns.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>


#include "keldi.h"
#include "support/aligned_guarded.h"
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
                next[j] ^= mul(beta, gen_[j]);
            }
            gen_ = next;
            beta = mul(beta, f_.alpha());
        }
    }
    int n() const { return n_; }
    int k() const { return k_; }
    int d() const { return n_ - k_; }
    uint8_t root() const { return root_; }
    const TestField& field() const { return f_; }

    uint8_t mul(uint8_t a, uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        return f_.exp((f_.log(a) + f_.log(b)) % (f_.order() - 1));
    }

    // message first, then the remainder of x^(n-k) M(x) mod g(x), highest
    // degree first.
    std::vector<uint8_t> encode(const std::vector<uint8_t>& message) const {
        const int d = n_ - k_;
        std::vector<uint8_t> rem(d, 0);  // rem[i]: coefficient of x^i
        for (int t = 0; t < k_; ++t) {
            const uint8_t feedback = message[t] ^ rem[d - 1];
            for (int i = d - 1; i > 0; --i) rem[i] = rem[i - 1] ^ mul(feedback, gen_[i]);
            rem[0] = mul(feedback, gen_[0]);
        }
        std::vector<uint8_t> word(message.begin(), message.end());
        for (int i = d - 1; i >= 0; --i) word.push_back(rem[i]);
        return word;
    }

    std::vector<uint8_t> syndromes(const uint8_t* word) const {
        std::vector<uint8_t> s;
        for (uint8_t beta : roots_) {
            uint8_t acc = 0;
            for (int t = 0; t < n_; ++t) acc = static_cast<uint8_t>(mul(acc, beta) ^ word[t]);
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
        std::vector<uint8_t> message(k_);
        for (auto& v : message) v = static_cast<uint8_t>(rng() % f_.order());
        return encode(message);
    }

private:
    const TestField& f_;
    int n_, k_;
    uint8_t root_;
    std::vector<uint8_t> roots_;
    std::vector<uint8_t> gen_;
};

// An aligned guarded area whose bytes start as `fill`.
class GuardedBytes : public AlignedGuarded {
public:
    explicit GuardedBytes(std::size_t size, std::size_t offset = 0, uint8_t fill = 0) : AlignedGuarded(size, offset) {
        std::memset(data(), fill, size);
    }
};

enum class Which { BM, EE };
inline const char* name(Which w) { return w == Which::BM ? "BM" : "EE"; }

// A decoder context (at a chosen offset from a 16-aligned address) and work
// buffers of exactly the reported sizes.
class TestDecoder {
public:
    TestDecoder(const TestField& field, int k, uint8_t root, std::size_t contextOffset = 0) {
        const int n = field.order() - 1;
        int32_t size = 0;
        EXPECT_EQ(kelsRSDecodeGetSize_8u(n, k, &size), STATUS_OK);
        storage_.assign(static_cast<std::size_t>(size) + 32, 0);
        auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
        ctx_ = reinterpret_cast<RSDecodeContext_8u*>(storage_.data() + ((16 - (base & 15)) & 15) + contextOffset);
        status_ = kelsRSDecodeInit_8u(n, k, field.ctx(), root, ctx_);
        EXPECT_EQ(kelsRSDecodeBMGetBufferSize_8u(ctx_, &bmSize_), STATUS_OK);
        EXPECT_EQ(kelsRSDecodeEEGetBufferSize_8u(ctx_, &eeSize_), STATUS_OK);
        work_.assign(static_cast<std::size_t>(std::max(bmSize_, eeSize_)), 0);
    }
    Status initStatus() const { return status_; }
    const RSDecodeContext_8u* ctx() const { return ctx_; }
    int32_t bufferSize(Which w) const { return w == Which::BM ? bmSize_ : eeSize_; }

    Status decode(Which w, uint8_t* word, const int32_t* erasures, int32_t count, uint8_t* work) const {
        return w == Which::BM ? kelsRSDecodeBM_8u(erasures, count, word, ctx_, work)
                              : kelsRSDecodeEE_8u(erasures, count, word, ctx_, work);
    }
    Status decode(Which w, std::vector<uint8_t>& word, const std::vector<int32_t>& erasures = {}) {
        return decode(w, word.data(), erasures.empty() ? nullptr : erasures.data(),
                      static_cast<int32_t>(erasures.size()), work_.data());
    }

private:
    std::vector<uint8_t> storage_;
    RSDecodeContext_8u* ctx_ = nullptr;
    Status status_ = STATUS_OK;
    int32_t bmSize_ = 0, eeSize_ = 0;
    std::vector<uint8_t> work_;
};

// Distinct positions 0..n-1, count of them, in random order.
template <class Rng>
std::vector<int32_t> randomPositions(Rng& rng, int n, int count) {
    std::vector<int32_t> all(n);
    for (int i = 0; i < n; ++i) all[i] = i;
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(count);
    return all;
}

// Nonzero value below the order.
template <class Rng>
uint8_t randomNonzero(Rng& rng, int order) {
    return static_cast<uint8_t>(1 + rng() % (order - 1));
}

}  // namespace keldi_test
