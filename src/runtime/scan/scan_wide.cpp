// The wide kernels: this file alone is built for the AVX2 instructions
// (see src/CMakeLists.txt), and its kernels run only where
// chooseForProcessor finds that the processor has them.
#include "runtime/scan/bytes.h"
#include "runtime/scan/bytes_wide.h"
#include "runtime/scan/kernels.h"

namespace feldor::scan {

const Kernels kWideKernels =
    kernelsBy<Bytes32, ByVector<Bytes16, ByVector<Bytes8, ByBytes>>>("avx2");

}  // namespace feldor::scan
