// The request of the rank query: where it goes and the form it posts.
#pragma once

#include "text/text.h"

// The form body: "daqu=" + E(region label) + "&nickname=" + E(name), where E
// writes every UTF-8 byte as a percent triplet and the region label is
// RegionLabel (app/regions.h) of the list item. RankRequestBody("艾欧尼亚 电信一",
// "Abc") gives "daqu=%E7%94%B5%E4%BF%A1%E4%B8%80&nickname=%41%62%63".
Text RankRequestBody(const Text& comboText, const Text& name);

// "http://" + host + "/rank/rank.php".
Text RankServiceUrl(const Text& host);
