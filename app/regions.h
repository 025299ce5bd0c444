// The server regions of constants::kRegions and the names each goes by. A list
// item is an area, a space and a network label ("艾欧尼亚 电信一"); one item,
// 教育网专区, has no space: it is its own area and has no label. The window
// lists the items; the request names the label; the command line takes a
// region by its number or by any of its names. (FindRegion and RegionList are
// defined in find_region.cpp, so that the window, which needs the rest, does
// not carry them.)
#pragma once

#include <iterator>
#include <string_view>

#include "app/constants.h"
#include "text/text.h"

inline constexpr int kRegionCount = static_cast<int>(std::size(constants::kRegions));

// The network part of a region item: the text after its last space.
// RegionLabel("艾欧尼亚 电信一") gives "电信一"; "教育网专区" and "" give "".
Text RegionLabel(const Text& comboText);

// The area of a region item: the text before its first space, the whole item
// when it has none. RegionArea("艾欧尼亚 电信一") gives "艾欧尼亚".
Text RegionArea(const Text& item);

// The region that `utf8` names: a number 1 to 26, a whole list item
// ("艾欧尼亚 电信一"), its area ("艾欧尼亚") or its network label ("电信一"),
// in any ASCII letter case, spaces around it ignored. Gives the 0-based index
// into constants::kRegions, or -1. FindRegion(" 2 ") gives 1; FindRegion("电信一") 0.
int FindRegion(std::string_view utf8);

// The regions, numbered, one a line: " 1  艾欧尼亚 电信一" (GBK).
Text RegionList();
