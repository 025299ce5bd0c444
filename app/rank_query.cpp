#include "app/rank_query.h"

#include "app/constants.h"
#include "app/main_window.h"
#include "app/rank_lookup.h"
#include "platform/toolkit.h"

void RankQuery() {
  const Text regionItem = ReadControlText(kRegionList);
  const Text typedName = ReadControlText(kNameBox);
  const RankLookup lookup = LookUpRank(constants::kRankServiceHost, regionItem, typedName);
  // The box shows the name as it reads now. The window takes no input while
  // the request runs, so it is the name that was sent.
  const Text name = ReadControlText(kNameBox);
  ShowMessage(RankLookupMessage(name, lookup).c_str(), 0, constants::kRankCaption);
}
