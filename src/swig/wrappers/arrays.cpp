// Array views.
#include "method_table.h"
#include "zrv_arrays.h"

namespace zrv::wrappers {
using namespace rows;

const table arrays = {
};

}  // namespace zrv::wrappers
