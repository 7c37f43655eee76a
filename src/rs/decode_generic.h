// The decoders' generic path: fields GF(2^m) with m < 8, elements as the
// field's own bytes, one coefficient at a time. GenericRep is the
// representation decodeWith runs over (decode_pipeline.h).
//
// Its arithmetic T is either the field context's LogTables, or, on contexts
// Init made for such a field, ZeroLogTables (decode_pipeline_arith.h): the
// context's copies of the tables with a logarithm for 0 (decoder.h,
// genericTableAreas), which make a product three loads with neither a test
// for zero nor a reduction.
//
// The steps keep logarithms out of the inner loops where they can: the
// syndromes are a sum of table words per position for codes of at most 15
// symbols and otherwise multiply by beta_j through its logarithm, the Chien
// search keeps each locator term as the logarithm of its value at the current
// point and steps it by a constant, and Forney's evaluations multiply by the
// point through its logarithm. decode_generic_ssse3.cpp replaces the
// syndromes, the Chien search and Forney's evaluations of longer codes by
// vector forms with the same values (GenericRep<ZeroLogTables> is the scalar
// version the tests hold them to).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "field/field.h"
#include "poly/bytepoly.h"
#include "rs/decode_pipeline.h"
#include "rs/decode_pipeline_arith.h"
#include "rs/decoder.h"

namespace keldi {

inline ZeroLogTables zeroLogTablesOf(const DecoderView& ctx) {
    const GenericTableAreas at = genericTableAreas(ctx.n, ctx.k);
    return ZeroLogTables{ctx.roots + at.zeroExp, ctx.roots + at.zeroLog, ctx.n};
}

// p(alpha^l) by Horner's rule, 0 <= l < n.
template <class T>
uint8_t evaluateAtLogPoint(const T& t, const uint8_t* coeffs, int32_t d, int32_t l) {
    uint8_t acc = coeffs[d];
    for (int32_t u = d - 1; u >= 0; --u) acc = static_cast<uint8_t>(mulByLog(t, acc, l) ^ coeffs[u]);
    return acc;
}

template <class T>
struct GenericRep {
    static constexpr int32_t kAreaUnit = 1;
    GenericOpsOver<T> ops;
    const uint8_t* roots;
    const uint8_t* positions = nullptr;  // the context's positionTable
    int32_t positionWord = 0;

    GenericRep(const DecoderView& ctx, const T& tables) : ops{tables}, roots(ctx.roots) {
        if constexpr (std::is_same_v<T, ZeroLogTables>) {
            const GenericTableAreas at = genericTableAreas(ctx.n, ctx.k);
            if (at.positionTable >= 0) {
                positions = ctx.roots + at.positionTable;
                positionWord = at.positionWord;
            }
        }
    }

    // Codes of 4 to 16 symbols reverse as two overlapping words, each
    // byte-swapped into the other's place.
    void receive(uint8_t* received, const uint8_t* codeword, int32_t n) const {
        if (n >= 8 && n <= 16) {
            reverseEnds<uint64_t>(received, codeword, n);
        } else if (n >= 4 && n < 8) {
            reverseEnds<uint32_t>(received, codeword, n);
        } else {
            reverseBytes(received, codeword, n);
        }
    }
    template <class Word>
    static void reverseEnds(uint8_t* dst, const uint8_t* src, int32_t n) {
        constexpr int32_t w = sizeof(Word);
        Word head, tail;
        std::memcpy(&head, src, sizeof head);
        std::memcpy(&tail, src + n - w, sizeof tail);
        if constexpr (w == 8) {
            head = __builtin_bswap64(head);
            tail = __builtin_bswap64(tail);
        } else {
            head = __builtin_bswap32(head);
            tail = __builtin_bswap32(tail);
        }
        std::memcpy(dst + n - w, &head, sizeof head);
        std::memcpy(dst, &tail, sizeof tail);
    }

    // S_1..S_d into dst: the sum of the positions' contributions from the
    // context's table where there is one, else by Horner's rule, the d
    // chains side by side so that their table look-ups overlap.
    void syndromes(uint8_t* dst, const uint8_t* received, int32_t n, int32_t d) const {
        if (positions != nullptr) {
            if (positionWord == 4) {
                sumContributions<uint32_t>(dst, received, n, d);
            } else {
                sumContributions<uint64_t>(dst, received, n, d);
            }
            return;
        }
        // Local copies: the byte stores below could otherwise alias the
        // tables' pointers, which would then be reloaded at every step.
        const T t = ops.t;
        uint8_t logBeta[256], acc[256];
        for (int32_t j = 0; j < d; ++j) {
            logBeta[j] = t.log[roots[j]];
            acc[j] = received[n - 1];
        }
        for (int32_t i = n - 2; i >= 0; --i) {
            const uint8_t coefficient = received[i];
            for (int32_t j = 0; j < d; ++j) acc[j] = static_cast<uint8_t>(mulByLog(t, acc[j], logBeta[j]) ^ coefficient);
        }
        for (int32_t j = 0; j < d; ++j) dst[j] = acc[j];
    }

    template <class Word>
    void sumContributions(uint8_t* dst, const uint8_t* received, int32_t n, int32_t d) const {
        const int32_t stride = n + 1;
        Word sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            Word w;
            std::memcpy(&w, positions + sizeof(Word) * (stride * i + received[i]), sizeof w);
            sum ^= w;
        }
        uint8_t bytes[sizeof(Word)];
        std::memcpy(bytes, &sum, sizeof sum);
        for (int32_t j = 0; j < d; ++j) dst[j] = bytes[j];
    }

    // The Chien search: j = n - i for each i = 1..n with Lambda(alpha^i) = 0,
    // in ascending i, stopping once the degree's worth is found. Each nonzero
    // term lambda_u alpha^(u i) is kept as its logarithm, which moves on by u
    // from one point to the next.
    int32_t findRoots(const uint8_t* locator, int32_t degree, int32_t n, uint8_t* list) const {
        const T t = ops.t;
        int32_t logs[256], steps[256];
        int32_t terms = 0;
        for (int32_t u = 1; u <= degree; ++u) {
            if (locator[u] == 0) continue;
            logs[terms] = t.log[locator[u]];
            steps[terms++] = u;
        }
        const uint8_t constant = locator[0];
        int32_t count = 0;
        for (int32_t i = 1; i <= n && count < degree; ++i) {
            uint8_t v = constant;
            for (int32_t s = 0; s < terms; ++s) {
                int32_t l = logs[s] + steps[s];
                if (l >= n) l -= n;
                logs[s] = l;
                v ^= t.exp[l];
            }
            if (v == 0) list[count++] = static_cast<uint8_t>(n - i);
        }
        return count;
    }

    // Omega and Psi' at X^-1 = alpha^(n-j) for every listed j.
    void forneyValues(uint8_t* omegaValues, const WorkPoly& omega, uint8_t* psiValues, const WorkPoly& psiDerivative,
                      const uint8_t* list, int32_t entries, int32_t n, uint8_t* /*pointBlocks*/,
                      uint8_t* /*points*/) const {
        const T tables = ops.t;
        for (int32_t t = 0; t < entries; ++t) {
            const int32_t logInverse = list[t] == 0 ? 0 : n - list[t];
            psiValues[t] = evaluateAtLogPoint(tables, psiDerivative.coeffs, psiDerivative.degree, logInverse);
            omegaValues[t] = evaluateAtLogPoint(tables, omega.coeffs, omega.degree, logInverse);
        }
    }
};

}  // namespace keldi
