// Selections, superposition and optimisers.
#include "method_table.h"
#include "zrv_selection.h"

namespace zrv::wrappers {
using namespace rows;

// Each optimiser kind has a pair of rows: the new row takes a script object and returns a handle
// of that kind, and the free row takes such a handle as opt and returns nothing. The handle type
// named in both rows of a pair must stay the same, since it is what ties them together.
const table selections = {
    ZRV_ROW(zrv_md_optimizer_new, none, returns_handle<zrv_md_optimizer>, object<"scriptobj">),
    ZRV_ROW(zrv_md_optimizer_free, none, returns_none, handle<"opt", zrv_md_optimizer>),
    ZRV_ROW(zrv_cg_optimizer_new, none, returns_handle<zrv_cg_optimizer>, object<"scriptobj">),
    ZRV_ROW(zrv_cg_optimizer_free, none, returns_none, handle<"opt", zrv_cg_optimizer>),
    ZRV_ROW(zrv_state_optimizer_new, none, returns_handle<zrv_state_optimizer>, object<"scriptobj">),
    ZRV_ROW(zrv_state_optimizer_free, none, returns_none, handle<"opt", zrv_state_optimizer>),
    ZRV_ROW(zrv_qn_optimizer_new, none, returns_handle<zrv_qn_optimizer>, object<"scriptobj">),
    ZRV_ROW(zrv_qn_optimizer_free, none, returns_none, handle<"opt", zrv_qn_optimizer>),
};

}  // namespace zrv::wrappers
