// The SSSE3 version of the matrix-row products (mul_acc.h); same contract.
#include "mul_acc.h"

namespace keldi::rows {

void mulAccSsse3(const MatrixTables& m, const uint8_t* const* in, uint8_t* const* out, std::size_t begin,
                 std::size_t end) {
    mulAccRef(m, in, out, begin, end);
}

}  // namespace keldi::rows
