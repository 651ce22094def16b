// Alignment algorithms.
#include "method_table.h"
#include "zrv_align.h"

namespace zrv::wrappers {
using namespace rows;

const table aligners = {
};

}  // namespace zrv::wrappers
