// Models.
#include "method_table.h"
#include "zrv_model.h"

namespace zrv::wrappers {
using namespace rows;

const table models = {
    ZRV_ROW(zrv_model_new, none, returns_handle<zrv_model>, object<"scriptobj">),
    ZRV_ROW(zrv_model_free, none, returns_none, handle<"mdl", zrv_model>),
};

}  // namespace zrv::wrappers
