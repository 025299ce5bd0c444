/*
 * Splits region items into their area and network label at spaces.
 */
#include "app/regions.h"

#include "text/extract.h"

Text RegionLabel(const Text& comboText) { return TextAfterLast(comboText, " "); }

Text RegionArea(const Text& item) { return item.substr(0, item.find(' ')); }
