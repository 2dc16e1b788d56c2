// Attract sequences: the loading pictures shown while the attract and selection screens load (a
// base picture and the cabinet's logo over it).
#include "cabinet/bookkeeping.h"
#include "core/mode.h"
#include "race/race.h"
#include "sprite/sprani.h"

namespace {

constexpr uint32_t kLoadingBase = 0x330001;
// By cabinet index: cabinet type 2 gives 1, type 3 gives 2, others 0.
const uint32_t logo_2dauth[3] = {0x330000, 0x470000, 0x470001};

long adv_loading_base = -1;
long adv_loading_logo = -1;
uint32_t adv_loading_logo_id = 0;
AdvLoadingType adv_loading_logo_type = 0;

int32_t LoadingCabinetIndex() {
  const int32_t type = asgGetCabinetType();
  return type == 2 ? 1 : type == 3 ? 2 : 0;
}

// A list slot still holding the picture. Other screens delete all animations at once, which
// frees the slot under a remembered id; a later picture may then stand in it.
bool StillShown(long list, uint32_t id) {
  if (list < 0 || list >= long(kSpraniPrio) * kSpraniSlots) return false;
  const TAG_sprani_node& n = sprani_list[list / kSpraniSlots][list % kSpraniSlots];
  return n.in_use && n.id == id;
}

void Drop(long* list, uint32_t id) {
  if (StillShown(*list, id)) sprani_delete_list(*list);
  *list = -1;
}

}  // namespace

void AdvSetLoadingData(AdvLoadingType type) {
  if (GetRequestMode() == MODE_INFO) {
    AdvClearLoadingData();
    return;
  }
  if (!StillShown(adv_loading_base, kLoadingBase)) adv_loading_base = sprani_add_list(kLoadingBase, 1, SPRANI_LOOP);
  if (adv_loading_logo_type != type) AdvClearLoadingLogoData();
  if ((type == 1 || type == 2) && !StillShown(adv_loading_logo, adv_loading_logo_id)) {
    adv_loading_logo_id = logo_2dauth[LoadingCabinetIndex()];
    adv_loading_logo = sprani_add_list(adv_loading_logo_id, 1, SPRANI_LOOP);
  }
  adv_loading_logo_type = type;
}

void AdvClearLoadingData() {
  AdvClearLoadingBaseData();
  AdvClearLoadingLogoData();
}

void AdvClearLoadingBaseData() { Drop(&adv_loading_base, kLoadingBase); }

void AdvClearLoadingLogoData() {
  Drop(&adv_loading_logo, adv_loading_logo_id);
  adv_loading_logo_type = 0;
}
