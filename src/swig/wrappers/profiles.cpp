// Profiles and sequence databases.
#include "method_table.h"
#include "zrv_profile.h"

namespace zrv::wrappers {
using namespace rows;

// Exposes creation and release of sequence databases, their windows, profiles and zrv_pssmdbobj
// objects to Python, as four pairs of new and free rows. A window's free row takes the database
// handle as well as the window, so callers need the database at hand until its windows are freed.
const table profiles = {
    ZRV_ROW(zrv_sequence_db_new, none, returns_handle<zrv_sequence_db>, object<"scriptobj">),
    ZRV_ROW(zrv_sequence_db_free, none, returns_none, handle<"sdb", zrv_sequence_db>),
    ZRV_ROW(zrv_sequence_db_window_new, none, returns_handle<zrv_sequence_db_window>, handle<"sdb", const zrv_sequence_db>),
    ZRV_ROW(zrv_sequence_db_window_free, none, returns_none, handle<"wnd", zrv_sequence_db_window>, handle<"sdb", const zrv_sequence_db>),
    ZRV_ROW(zrv_profile_new, none, returns_handle<zrv_profile>, object<"scriptobj">),
    ZRV_ROW(zrv_profile_free, none, returns_none, handle<"prf", zrv_profile>),
    ZRV_ROW(zrv_pssmdbobj_new, none, returns_handle<zrv_pssmdbobj>, object<"scriptobj">),
    ZRV_ROW(zrv_pssmdbobj_free, none, returns_none, handle<"psm", zrv_pssmdbobj>),
};

}  // namespace zrv::wrappers
