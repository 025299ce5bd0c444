#include "app/rank_query.h"

#include <memory>

#include "app/constants.h"
#include "app/main_window.h"
#include "app/rank_lookup.h"
#include "platform/toolkit.h"
#include "web/web_access.h"

namespace {

// What the query works with. The window may be closed while it runs, and the
// query is then left to end on its own: it owns all it touches.
struct PendingQuery {
  Text regionItem;
  Text typedName;
  WebCancel cancel;
  RankLookup lookup;
};

}  // namespace

void RankQuery() {
  auto query = std::make_shared<PendingQuery>();
  query->regionItem = ReadControlText(kRegionList);
  query->typedName = ReadControlText(kNameBox);
  const bool answered = RunWhileWindowWaits(
      [query] {
        // The query's cancel lives as long as the query.
        RankQueryOptions options;
        options.cancel = std::shared_ptr<WebCancel>(query, &query->cancel);
        query->lookup = LookUpRank(constants::kRankServiceHost, query->regionItem, query->typedName, options);
      },
      [query] { query->cancel.Cancel(); });
  // Closed meanwhile: nobody is left to read the answer.
  if (!answered) return;
  // The box shows the name as it reads now. The window takes no input while
  // the request runs, so it is the name that was sent.
  const Text name = ReadControlText(kNameBox);
  ShowMessage(RankLookupMessage(name, query->lookup).c_str(), 0, constants::kRankCaption);
}
