/*
 * Builds the rank query's posted form and its service address.
 */
#include "app/rank_request.h"

#include "app/constants.h"
#include "app/regions.h"
#include "text/url_encode.h"

Text RankRequestBody(const Text& comboText, const Text& name) {
  // Only the item's network label is sent, encoded like the name.
  const Text region = UrlEncode(RegionLabel(comboText), false, true);
  const Text nickname = UrlEncode(name, false, true);
  return ConcatText("daqu=", region, "&nickname=", nickname);
}

Text RankServiceUrl(const Text& host) { return ConcatText("http://", host, constants::kRankServicePath); }
