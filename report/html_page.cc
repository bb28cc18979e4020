// The HTML page of a run: the JSON document read back and laid out as one table of the report's
// rows (each with its 30-day trend as an inline SVG line), the totals, the stuck files and the
// errors, with its own style sheet (light and dark) and a small script that sorts the columns.
#include "report/html_page.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

#include "util/dates.h"
#include "util/numbers.h"

namespace qln {

namespace {

using Json = nlohmann::ordered_json;

// The JSON document goes in as text and one self-contained page comes out as a string. HtmlPage
// parses the document once, finds the largest byte count among the shown destinations, and has Row
// build each table row against that scale; StuckSection and the error list follow. Fields are read
// through At, StringOf and Number, which turn missing or mistyped members into null, empty text or
// 0, so optional parts of the document need no checks of their own. Text from the document passes
// through HtmlEscaped before it joins the markup, and Cell expects its inner HTML already escaped.
constexpr const char* kStyle = R"css(
:root { color-scheme: light dark; --fg: #1b1b1b; --bg: #fdfdfb; --muted: #666; --rule: #ccc;
  --bar: #4a78b5; --ok: #1e7b34; --warn: #9a6700; --late: #b3261e; --head: #eef1f5; }
@media (prefers-color-scheme: dark) {
  :root { --fg: #e6e6e6; --bg: #16181b; --muted: #9a9a9a; --rule: #3a3d42; --bar: #7aa7e0;
    --ok: #6fcf7f; --warn: #e0b04a; --late: #ff7b72; --head: #23262b; } }
body { font-family: system-ui, sans-serif; color: var(--fg); background: var(--bg);
  margin: 1.5em; line-height: 1.35; }
h1 { font-size: 1.4em; margin: 0 0 .2em; }
h2 { font-size: 1.1em; margin: 1.5em 0 .4em; }
p.run { color: var(--muted); margin: 0 0 1em; }
table { border-collapse: collapse; }
th, td { padding: .25em .5em; border-bottom: 1px solid var(--rule); text-align: left;
  vertical-align: middle; white-space: nowrap; }
th { background: var(--head); cursor: pointer; user-select: none; }
td.name { white-space: normal; max-width: 16em; overflow-wrap: anywhere; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
tfoot td { font-weight: bold; border-bottom: none; }
.age-ok { color: var(--ok); } .age-warn { color: var(--warn); }
.age-late { color: var(--late); font-weight: bold; }
.bar { display: inline-block; height: .6em; background: var(--bar); margin-left: .4em;
  vertical-align: middle; min-width: 1px; }
.barbox { display: inline-block; width: 4em; text-align: left; }
svg.trend { vertical-align: middle; }
svg.trend polyline { fill: none; stroke: var(--bar); stroke-width: 1.5; }
.muted { color: var(--muted); }
ul.errors li { font-family: ui-monospace, monospace; }
)css";

// Sorts the destinations by the column clicked: numbers by their data-v, texts as they read; a
// second click turns the order round. Without scripts the table stays in the report's order.
constexpr const char* kScript = R"js(
document.querySelectorAll("table.sortable th").forEach(function (th, column) {
  th.addEventListener("click", function () {
    var body = th.closest("table").tBodies[0];
    var down = th.getAttribute("aria-sort") !== "ascending";
    th.closest("tr").querySelectorAll("th").forEach(function (o) { o.removeAttribute("aria-sort"); });
    th.setAttribute("aria-sort", down ? "ascending" : "descending");
    var key = function (row) {
      var cell = row.cells[column];
      var v = cell.getAttribute("data-v");
      return v !== null ? parseFloat(v) : cell.textContent.toLowerCase();
    };
    Array.prototype.slice.call(body.rows).sort(function (a, b) {
      var x = key(a), y = key(b);
      return (x < y ? -1 : x > y ? 1 : 0) * (down ? 1 : -1);
    }).forEach(function (row) { body.appendChild(row); });
  });
});
)js";

/// A whole number grouped in thousands as the configuration groups them, "12,345".
std::string Grouped(std::int64_t n, const std::string& separator) {
  return GroupedNumber(n, separator).str();
}

/// A member of an object, or null when it has none.
const Json& At(const Json& o, const char* key) {
  // The null is static because a reference to it is returned. It also lets calls nest: a lookup in
  // a missing member is a lookup in null, which gives null again.
  static const Json kNull;
  if (!o.is_object()) return kNull;
  const auto it = o.find(key);
  return it == o.end() ? kNull : *it;
}

// Null, numbers and other kinds give an empty text, which callers take as "none known".
std::string StringOf(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// A missing member, a null or a number with a fraction counts as 0. An object is not required of
// o, since find on any other JSON value gives end().
std::int64_t Number(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

/// The date part of a date or time of the document, "2026-12-28"; empty for null.
std::string DatePart(const Json& v) { return StringOf(v).substr(0, 10); }

/// A cell: its class, the number it sorts by (none when sortValue is null) and its inner HTML.
std::string Cell(const char* cls, const std::string& inner, const std::string& sortValue = "") {
  std::string c = "<td class=\"";
  c += cls;
  c += "\"";
  // Without data-v the script sorts the column by the cell's text in lower case. Columns whose
  // text does not sort as its value does, such as "12,345" or "3 days", therefore need a sort
  // value in plain digits.
  if (!sortValue.empty()) c += " data-v=\"" + sortValue + "\"";
  return c + ">" + inner + "</td>";
}

/// The class of an age against the days threshold.
const char* AgeClass(std::int64_t age, int threshold) {
  // No threshold means no colour: the bare class "age" has no rule in the style sheet.
  if (threshold <= 0) return "age";
  if (age >= threshold) return "age age-late";
  // The warning starts at half the threshold; doubling the age avoids rounding the half down. With
  // a threshold of 7, 3 days is ok (6 < 7), 4 days warns (8 >= 7) and 7 days is late.
  if (age * 2 >= threshold) return "age age-warn";
  return "age age-ok";
}

/// The 30-day trend of a destination as an inline SVG line, broken where a day has no run; a
/// dash when the document has none.
std::string Sparkline(const Json& d) {
  const auto h = d.find("history");
  if (h == d.end() || !h->is_object() || !h->contains("trend") || !At(*h, "trend").is_array())
    return "<span class=\"muted\">&#8211;</span>";
  const Json& trend = At(*h, "trend");
  // Starting at 1 keeps the division by top valid when every day is 0 or unknown.
  std::int64_t top = 1;
  for (const Json& v : trend)
    if (v.is_number_integer()) top = std::max(top, v.get<std::int64_t>());
  constexpr int kWidth = 120, kHeight = 24;
  const std::size_t n = trend.size();
  std::string svg = "<svg class=\"trend\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
                    "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                    "\" role=\"img\" aria-label=\"bytes waiting over the last " +
                    std::to_string(n) + " days\">";
  std::string points;
  // Ends the current run of days and writes it as one polyline. Called at each gap and once after
  // the last day, it leaves points empty for the next run; with nothing collected it writes
  // nothing.
  auto flush = [&] {
    // Points are joined by spaces, so a space means at least two of them, enough to draw a line.
    if (points.find(' ') != std::string::npos) svg += "<polyline points=\"" + points + "\"/>";
    else if (!points.empty()) {
      // One day alone: a short level stroke, so that it shows.
      const std::size_t comma = points.find(',');
      // A lone point "60,2" becomes "59,2 61,2". The clamps keep the stroke within the width of
      // the picture.
      const int x = std::stoi(points.substr(0, comma));
      svg += "<polyline points=\"" + std::to_string(std::max(0, x - 1)) + points.substr(comma) +
             " " + std::to_string(std::min(kWidth, x + 1)) + points.substr(comma) + "\"/>";
    }
    points.clear();
  };
  for (std::size_t i = 0; i < n; ++i) {
    // A day without a known count is null in the document. It breaks the line instead of being
    // drawn as 0, which would read as a day when nothing waited.
    if (!trend[i].is_number_integer() || trend[i].get<std::int64_t>() < 0) {
      flush();
      continue;
    }
    const std::int64_t v = trend[i].get<std::int64_t>();
    // Days spread evenly from x = 1 to x = 119: with 30 days, day 0 gives 0 * 118 / 29 + 1 = 1 and
    // day 29 gives 29 * 118 / 29 + 1 = 119. A trend of one day has no interval to divide by and
    // stands in the middle, at 60.
    const int x = n > 1 ? static_cast<int>(i * (kWidth - 2) / (n - 1)) + 1 : kWidth / 2;
    // SVG's y grows downwards, so the height is subtracted: 0 bytes lies at 22 and the largest day
    // at 22 - 20 = 2. The 2 units left free above and below keep the stroke from being cut off.
    const int y = kHeight - 2 - static_cast<int>(v * (kHeight - 4) / top);
    if (!points.empty()) points += ' ';
    points += std::to_string(x) + "," + std::to_string(y);
  }
  // The last run has no gap after it to end it.
  flush();
  return svg + "</svg>";
}

/// A text made safe to stand in HTML text and in a quoted attribute.
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // Control characters have no place in a page's text.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += "&#xFFFD;";
        else out += c;
    }
  }
  return out;
}

/// The name a row shows: the name list's, else the nodelist's system name and place, else
/// "unlisted".
std::string NameOf(const Json& d) {
  // The name is escaped here because the result may carry markup of its own, so Row must not
  // escape it again.
  if (At(d, "name").is_string()) return HtmlEscaped(StringOf(At(d, "name")));
  const Json& node = At(d, "nodelist");
  if (At(node, "system").is_string())
    return HtmlEscaped(StringOf(At(node, "system"))) + " <span class=\"muted\">(" +
           HtmlEscaped(StringOf(At(node, "place"))) + ")</span>";
  return "<span class=\"muted\">unlisted</span>";
}

// Builds the ten cells of a destination in the order of the header in HtmlPage. The script finds a
// cell by the number of the header clicked, so a column added or moved here must change there too,
// along with the colspans of the empty row and the totals. top is the largest byte count among the
// shown rows, the one whose bar is full.
std::string Row(const Json& d, std::int64_t top, int threshold, const std::string& sep) {
  std::string r = "<tr data-address=\"" + HtmlEscaped(StringOf(At(d, "address"))) + "\">";
  r += Cell("name", NameOf(d));
  r += Cell("address", HtmlEscaped(StringOf(At(d, "address"))));
  const std::int64_t age = Number(d, "ageDays");
  const std::string oldest = DatePart(At(d, "oldest"));
  r += Cell(AgeClass(age, threshold),
            oldest.empty() ? std::string("<span class=\"muted\">&#8211;</span>")
                           : std::to_string(age) + (age == 1 ? " day" : " days") +
                                 " <span class=\"muted\">(" + HtmlEscaped(oldest) + ")</span>",
            std::to_string(age));
  const std::int64_t bytes = Number(d, "bytes");
  // The bar's share of the largest row in whole percent: 250 bytes against a top of 1000 gives 25.
  // When no shown row has bytes, top is 0 and the division is skipped.
  const int width = top > 0 ? static_cast<int>(bytes * 100 / top) : 0;
  r += Cell("bytes n",
            Grouped(bytes, sep) + "<span class=\"barbox\"><span class=\"bar\" style=\"width:" +
                std::to_string(width) + "%\"></span></span>",
            std::to_string(bytes));
  r += Cell("files n", Grouped(Number(d, "files"), sep), std::to_string(Number(d, "files")));
  std::string flavours;
  for (const Json& f : At(d, "flavours")) flavours += (flavours.empty() ? "" : ", ") + StringOf(f);
  r += Cell("flavours", HtmlEscaped(flavours));
  std::string busy = At(d, "busy").is_boolean() && At(d, "busy").get<bool>() ? "busy" : "";
  // A stale flag takes the place of "busy", whichever way the busy member stands.
  if (d.contains("staleBusy") && At(d, "staleBusy").is_object()) busy = "stale flag";
  r += Cell("busy", busy);
  std::string collected = "<span class=\"muted\">&#8211;</span>";
  // Rows without a usable date keep 0 and so sort before every dated row in ascending order.
  std::string collectedSort = "0";
  if (d.contains("history") && At(d, "history").is_object()) {
    const Json& h = At(d, "history");
    const std::string when = DatePart(At(h, "lastCollected"));
    if (!when.empty()) {
      collected = HtmlEscaped(when);
      if (h.contains("lastCollectedBy") && StringOf(At(h, "lastCollectedBy")) == "call")
        collected += " <span class=\"muted\">(call)</span>";
      if (LocalTime t; ParseIsoDate(when, t))
        collectedSort = std::to_string(t.year * 10000 + t.month * 100 + t.day);
    } else if (!h.contains("lastCollectedBy") || At(h, "lastCollectedBy").is_null()) {
      collected = "<span class=\"muted\">never</span>";
    }
  }
  r += Cell("collected", collected, collectedSort);
  const Json& n = At(d, "notification");
  r +=
      Cell("notification", n.is_object() ? HtmlEscaped(StringOf(At(n, "outcome"))) : std::string());
  r += Cell("trend", Sparkline(d));
  return r + "</tr>\n";
}

// Words for the run's status in the line under the title; a number without words of its own is
// shown as it is, so 2 reads "status 2".
std::string StatusText(std::int64_t status) {
  if (status == 0) return "done";
  if (status == 1) return "fatal error";
  if (status == 3) return "finished with errors";
  return "status " + std::to_string(status);
}

// Gives the whole section with its heading, or an empty text when the list is missing or empty, so
// the caller can append it unconditionally. The table lacks the class "sortable", which keeps the
// script's column numbers counted over the destinations alone.
std::string StuckSection(const Json& doc, const std::string& sep) {
  const auto stuck = doc.find("stuck");
  if (stuck == doc.end() || !stuck->is_array() || stuck->empty()) return "";
  std::string s =
      "<h2>Files no mailer will send</h2>\n<table class=\"stuck\"><thead><tr><th>Path</th>"
      "<th class=\"n\">Bytes</th><th>Date</th><th>Why</th></tr></thead><tbody>\n";
  for (const Json& f : *stuck) {
    s += "<tr>" + Cell("path", HtmlEscaped(StringOf(At(f, "path")))) +
         Cell("bytes n", Grouped(Number(f, "bytes"), sep)) +
         Cell("date", HtmlEscaped(DatePart(At(f, "date")))) +
         Cell("why", HtmlEscaped(StringOf(At(f, "why")))) + "</tr>\n";
  }
  return s + "</tbody></table>\n";
}

}  // namespace

std::string HtmlPage(std::string_view document, const PageSettings& settings) {
  // With exceptions off, a text that is not JSON gives a discarded value instead of a throw; the
  // next line turns that, and a document without destinations, into an empty page text.
  const Json doc = Json::parse(document, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("destinations")) return "";
  const std::string& sep = settings.separator;
  const std::string title = settings.title.empty() ? "Waiting mail" : settings.title;
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                     "<title>" + HtmlEscaped(title) + "</title>\n<style>" + kStyle +
                     "</style>\n</head>\n<body>\n";
  page += "<h1>" + HtmlEscaped(title) + "</h1>\n<p class=\"run\">" +
          HtmlEscaped(StringOf(At(doc, "own"))) + " &#183; " +
          HtmlEscaped(StringOf(At(doc, "created"))) + " &#183; " +
          HtmlEscaped(StatusText(Number(doc, "status"))) + "</p>\n";
  // The scale has to be known before the first row is built, hence a pass of its own. Destinations
  // not shown are left out, as one of them could otherwise shrink every visible bar.
  std::int64_t top = 0;
  for (const Json& d : At(doc, "destinations"))
    if (d.value("shown", false)) top = std::max(top, Number(d, "bytes"));
  page += "<table class=\"sortable destinations\">\n<thead><tr><th>Name</th><th>Address</th>"
          "<th>Oldest</th><th class=\"n\">Bytes</th><th class=\"n\">Files</th><th>Flavours</th>"
          "<th>Busy</th><th>Last collected</th><th>Notification</th><th>30 days</th></tr>"
          "</thead>\n<tbody>\n";
  int rows = 0;
  for (const Json& d : At(doc, "destinations")) {
    // An entry without the member "shown" counts as not shown.
    if (!d.value("shown", false)) continue;
    page += Row(d, top, settings.daysThreshold, sep);
    ++rows;
  }
  if (rows == 0) page += "<tr><td colspan=\"10\" class=\"muted\">Nothing waits.</td></tr>\n";
  const Json& totals = At(doc, "totals");
  // The totals are the document's own, not a sum of the rows above. They stand in tfoot because
  // the script reorders the rows of tbody only. The spans 3 + 1 + 1 + 5 fill the ten columns.
  page += "</tbody>\n<tfoot><tr><td colspan=\"3\">Total</td><td class=\"n\">" +
          Grouped(Number(totals, "bytes"), sep) + "</td><td class=\"n\">" +
          Grouped(Number(totals, "files"), sep) +
          "</td><td colspan=\"5\"></td></tr></tfoot>\n" "</table>\n";
  page += StuckSection(doc, sep);
  if (doc.contains("errors") && At(doc, "errors").is_array() && !At(doc, "errors").empty()) {
    page += "<h2>Errors</h2>\n<ul class=\"errors\">\n";
    for (const Json& e : At(doc, "errors")) page += "<li>" + HtmlEscaped(StringOf(e)) + "</li>\n";
    page += "</ul>\n";
  }
  // The script comes last in the body because it looks up the table headers as soon as it runs. It
  // goes in unescaped, so its text must not contain a closing script tag.
  page += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace qln
