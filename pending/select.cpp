// Placeholder for the selection and records subsystem: the tables of the versus car list that the
// built steps read.
#include "select/select.h"

#include "select/sel_car.h"
#include "select/sel_common.h"

namespace {

constexpr uint32_t Ani(uint32_t set, uint32_t n) { return set * 65536u + n; }

}  // namespace

// The car list's animations by node id in a versus race: the single game's until the versus
// screens are built.
const uint32_t vs_auth_table[4] = {Ani(46, 25), Ani(46, 25), Ani(46, 25), Ani(46, 25)};
const uint32_t vs_auth_decide_table[4] = {Ani(46, 26), Ani(46, 26), Ani(46, 26), Ani(46, 26)};
