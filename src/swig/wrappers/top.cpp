// Top-level functions and table hooks.
#include "method_table.h"
#include "zrv_top.h"

namespace zrv::wrappers {
using namespace rows;

const table top = {
};

}  // namespace zrv::wrappers
