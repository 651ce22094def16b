// Members of the optimisers; each one's common part is an embedded optimizer.
#include "../convert/table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

// The cast lists convert no type to another, so a handle to a cg, md, qn or state optimizer is not
// accepted where a zrv_optimizer is expected. The opt rows bridge that gap: they return a handle
// typed as zrv_optimizer, through which step, funcs or current_e can be read. That handle points
// into the outer record and must not outlive it. temperature is the one member here with a setter;
// the energies and counters can just be read.
const table optimizer_members = {
    // struct zrv_optimizer
    ZRV_MEMBER_GET(optimizer, step, int_member),
    ZRV_MEMBER_GET(optimizer, funcs, int_member),
    ZRV_MEMBER_GET(optimizer, init_e, float_member),
    ZRV_MEMBER_GET(optimizer, current_e, float_member),
    ZRV_MEMBER_GET(optimizer, shiftavr, float_member),
    ZRV_MEMBER_GET(optimizer, shiftmax, float_member),
    // struct zrv_cg_optimizer
    ZRV_MEMBER_GET(cg_optimizer, opt, embedded<zrv_optimizer>),
    ZRV_MEMBER_GET(cg_optimizer, gsq, float_member),
    // struct zrv_md_optimizer
    ZRV_MEMBER_GET(md_optimizer, opt, embedded<zrv_optimizer>),
    ZRV_MEMBER_GET(md_optimizer, aver_e, float_member),
    ZRV_MEMBER_GET(md_optimizer, max_e, float_member),
    ZRV_MEMBER_GET(md_optimizer, min_e, float_member),
    ZRV_MEMBER_GET(md_optimizer, stdev_e, float_member),
    ZRV_MEMBER_GET(md_optimizer, smdavr, float_member),
    ZRV_MEMBER_GET(md_optimizer, kinetic_e, float_member),
    ZRV_MEMBER_GET(md_optimizer, kinetic_temp, float_member),
    ZRV_MEMBER_GET(md_optimizer, imdmax, int_member),
    ZRV_MEMBER_GET(md_optimizer, imdmin, int_member),
    ZRV_MEMBER_GET_SET(md_optimizer, temperature, float_member),
    // struct zrv_state_optimizer
    ZRV_MEMBER_GET(state_optimizer, opt, embedded<zrv_optimizer>),
    // struct zrv_qn_optimizer
    ZRV_MEMBER_GET(qn_optimizer, opt, embedded<zrv_optimizer>),
};

}  // namespace zrv::views
