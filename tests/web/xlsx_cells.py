#!/usr/bin/python3
"""Prints the first sheet of an .xlsx as JSON, read straight from its XML: each row a
list of [column, type, value, number format], and whether the top row is frozen."""
import json, re, sys, zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
with zipfile.ZipFile(sys.argv[1]) as book:
    strings = []
    if "xl/sharedStrings.xml" in book.namelist():
        for si in ET.fromstring(book.read("xl/sharedStrings.xml")).findall("m:si", NS):
            strings.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
    styles = ET.fromstring(book.read("xl/styles.xml"))
    codes = {int(f.get("numFmtId")): f.get("formatCode") for f in styles.iter("{%s}numFmt" % NS["m"])}
    xfs = [int(xf.get("numFmtId", "0")) for xf in styles.find("m:cellXfs", NS).findall("m:xf", NS)]
    sheet = ET.fromstring(book.read("xl/worksheets/sheet1.xml"))
    rows = []
    for row in sheet.find("m:sheetData", NS).findall("m:row", NS):
        cells = []
        for c in row.findall("m:c", NS):
            v = c.find("m:v", NS)
            if v is None:
                continue
            kind = "s" if c.get("t") == "s" else "n"
            value = strings[int(v.text)] if kind == "s" else float(v.text)
            fmt = xfs[int(c.get("s", "0"))]
            cells.append([re.match(r"[A-Z]+", c.get("r")).group(0), kind, value, codes.get(fmt, str(fmt))])
        rows.append(cells)
    pane = sheet.find(".//m:pane", NS)
    print(json.dumps({"rows": rows, "frozen": pane is not None and pane.get("state") == "frozen"}, ensure_ascii=False))
