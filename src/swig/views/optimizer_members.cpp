// Members of the optimisers; each one's common part is an embedded optimizer.
#include "../wrappers/method_table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

const wrappers::table optimizer_members = {
    // struct zrv_optimizer
    member_getter<"zrv_optimizer_step_get", &zrv_optimizer::step, int_member>::make(),
    member_getter<"zrv_optimizer_funcs_get", &zrv_optimizer::funcs, int_member>::make(),
    member_getter<"zrv_optimizer_init_e_get", &zrv_optimizer::init_e, float_member>::make(),
    member_getter<"zrv_optimizer_current_e_get", &zrv_optimizer::current_e, float_member>::make(),
    member_getter<"zrv_optimizer_shiftavr_get", &zrv_optimizer::shiftavr, float_member>::make(),
    member_getter<"zrv_optimizer_shiftmax_get", &zrv_optimizer::shiftmax, float_member>::make(),
    // struct zrv_cg_optimizer
    member_getter<"zrv_cg_optimizer_opt_get", &zrv_cg_optimizer::opt, embedded<zrv_optimizer>>::make(),
    member_getter<"zrv_cg_optimizer_gsq_get", &zrv_cg_optimizer::gsq, float_member>::make(),
    // struct zrv_md_optimizer
    member_getter<"zrv_md_optimizer_opt_get", &zrv_md_optimizer::opt, embedded<zrv_optimizer>>::make(),
    member_getter<"zrv_md_optimizer_aver_e_get", &zrv_md_optimizer::aver_e, float_member>::make(),
    member_getter<"zrv_md_optimizer_max_e_get", &zrv_md_optimizer::max_e, float_member>::make(),
    member_getter<"zrv_md_optimizer_min_e_get", &zrv_md_optimizer::min_e, float_member>::make(),
    member_getter<"zrv_md_optimizer_stdev_e_get", &zrv_md_optimizer::stdev_e, float_member>::make(),
    member_getter<"zrv_md_optimizer_smdavr_get", &zrv_md_optimizer::smdavr, float_member>::make(),
    member_getter<"zrv_md_optimizer_kinetic_e_get", &zrv_md_optimizer::kinetic_e, float_member>::make(),
    member_getter<"zrv_md_optimizer_kinetic_temp_get", &zrv_md_optimizer::kinetic_temp, float_member>::make(),
    member_getter<"zrv_md_optimizer_imdmax_get", &zrv_md_optimizer::imdmax, int_member>::make(),
    member_getter<"zrv_md_optimizer_imdmin_get", &zrv_md_optimizer::imdmin, int_member>::make(),
    member_getter<"zrv_md_optimizer_temperature_get", &zrv_md_optimizer::temperature, float_member>::make(),
    member_setter<"zrv_md_optimizer_temperature_set", &zrv_md_optimizer::temperature, float_member>::make(),
    // struct zrv_state_optimizer
    member_getter<"zrv_state_optimizer_opt_get", &zrv_state_optimizer::opt, embedded<zrv_optimizer>>::make(),
    // struct zrv_qn_optimizer
    member_getter<"zrv_qn_optimizer_opt_get", &zrv_qn_optimizer::opt, embedded<zrv_optimizer>>::make(),
};

}  // namespace zrv::views
