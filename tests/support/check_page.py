#!/usr/bin/env python3
"""Checks a run's HTML page against the run's JSON document: the page parses as HTML5 without a
single parse error (html5lib's strict mode), and its table has one row per destination the report
shows, in the document's order, each cell saying what the document says.

  check_page.py PAGE DOCUMENT [--dom]

--dom: the page is a browser's dump of the rendered DOM (parsed leniently: the browser's
serialisation is not the page as written). Exit status 0 when all holds, 1 with the first
difference on standard error, 77 when python3-html5lib is not installed."""
import json
import sys

try:
    import html5lib
except ImportError:
    print("python3-html5lib is not installed", file=sys.stderr)
    sys.exit(77)

NS = "{http://www.w3.org/1999/xhtml}"


def text(element):
    return "".join(element.itertext())


def cells(row):
    return {c.get("class").split()[0]: c for c in row.findall(NS + "td")}


def main():
    page_path, doc_path = sys.argv[1], sys.argv[2]
    dom = "--dom" in sys.argv[3:]
    with open(doc_path, encoding="utf-8") as f:
        doc = json.load(f)
    with open(page_path, "rb") as f:
        raw = f.read()
    parser = html5lib.HTMLParser(strict=not dom, namespaceHTMLElements=True)
    try:
        tree = parser.parse(raw)
    except html5lib.html5parser.ParseError as e:
        print(f"{page_path}: not well-formed HTML5: {e}", file=sys.stderr)
        return 1
    for bad in ("link", "iframe", "img", "object", "embed"):
        if tree.findall(f".//{NS}{bad}"):
            print(f"{page_path}: has a <{bad}> element: the page must need no other file",
                  file=sys.stderr)
            return 1
    for script in tree.iter(NS + "script"):
        if script.get("src") is not None:
            print(f"{page_path}: a script from a file", file=sys.stderr)
            return 1
    table = None
    for t in tree.iter(NS + "table"):
        if "destinations" in (t.get("class") or "").split():
            table = t
    if table is None:
        print(f"{page_path}: no table of destinations", file=sys.stderr)
        return 1
    rows = [r for r in table.find(NS + "tbody").findall(NS + "tr") if r.get("data-address")]
    shown = [d for d in doc["destinations"] if d["shown"]]
    if [r.get("data-address") for r in rows] != [d["address"] for d in shown]:
        print(f"{page_path}: rows {[r.get('data-address') for r in rows]}, "
              f"the document shows {[d['address'] for d in shown]}", file=sys.stderr)
        return 1
    for row, d in zip(rows, shown):
        c = cells(row)
        expect = {
            "address": d["address"],
            "bytes": str(d["bytes"]),
            "files": str(d["files"]),
        }
        got = {"address": text(c["address"]), "bytes": c["bytes"].get("data-v"),
               "files": c["files"].get("data-v")}
        if got != expect:
            print(f"{page_path}: row {d['address']}: {got}, the document says {expect}",
                  file=sys.stderr)
            return 1
        if d["name"] is not None and text(c["name"]) != d["name"]:
            print(f"{page_path}: row {d['address']}: name {text(c['name'])!r}, "
                  f"the document says {d['name']!r}", file=sys.stderr)
            return 1
        outcome = d["notification"]["outcome"] if d["notification"] else ""
        if text(c["notification"]) != outcome:
            print(f"{page_path}: row {d['address']}: notification {text(c['notification'])!r}, "
                  f"the document says {outcome!r}", file=sys.stderr)
            return 1
        history = d.get("history")
        if history is not None:
            lines = c["trend"].findall(f".//{{http://www.w3.org/2000/svg}}polyline")
            if any(v is not None for v in history["trend"]) and not lines:
                print(f"{page_path}: row {d['address']}: no trend line", file=sys.stderr)
                return 1
    print(f"{page_path}: {len(rows)} rows agree with the document")
    return 0


sys.exit(main())
