// What lolrank-cli writes for each name: one small function per output format
// over its result (app/cli/cli_result.h). Every record is UTF-8.
#pragma once

#include <string>

#include "app/cli/cli_result.h"
#include "text/text.h"

// text: the six lines of the window's box, each ending in LF, then an empty
// line; nothing for a name without values (its error goes to standard error).
std::string TextRecord(const NameResult& result);

// json: one object a line with the keys name, region (the whole list item),
// tier, hidden_score, ranked_wins, ranked_win_rate, last_login, error,
// error_code, http_status and found. The values are strings as cut from the
// reply, whole; without an answer they are null and error and error_code say
// why. http_status is the status code whenever a status line arrived, else
// null; found tells whether any field's marker was in the reply, null when no
// reply was taken in.
std::string JsonRecord(const NameResult& result);

// csv: a header line of the same keys, then a row a name, quoted as RFC 4180
// asks (a field with a comma, a quote, CR or LF is put in quotes, quotes
// doubled), each line ending in CR LF. Null is the empty field; found is
// "true" or "false". For Excel (`excel`), a cell that begins with =, +, -, @,
// a tab or a CR gets an apostrophe in front, so that no name or value is
// taken for a formula: "-Rex-" becomes '-Rex- ("'=1" quoted as ever, so
// "=a,b" becomes "'=a,b" in quotes). The output for Excel begins with
// kUtf8ByteOrderMark.
inline constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
std::string CsvHeader();
std::string CsvRecord(const NameResult& result, bool excel = false);

// The regions, as `lolrank-cli regions --format json|csv` lists them, one
// record a region (`region` the 0-based index into constants::kRegions) with
// the keys number (1 to 26; a JSON number), item, area (the item before its
// first space, the whole item when it has none) and label (the network label,
// empty for the item without a space). UTF-8; CSV as above.
std::string RegionJsonRecord(int region);
std::string RegionCsvHeader();
std::string RegionCsvRecord(int region, bool excel = false);

// The line standard error gets for a name without values: "NAME: KIND:
// message", and for a name the service failed "NAME: HOST:PORT: KIND:
// message", `service` being the --service value (port 80 when it has none).
std::string ErrorLine(const NameResult& result, const Text& service);
