#!/usr/bin/env python3
"""Makes a saved Ardour session reopen with Velmora's editor window open, as
Ardour does for a plug-in window that was open when the session was saved.

Usage: open_editor_window.py <session.ardour>

Ardour names a plug-in window "P-<route id>-<processor id>" and keeps it in
the session's <Extra><UI> element; a session saved without Ardour's GUI has
none.
"""
import re
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    session = sys.argv[1]
    with open(session, encoding="utf-8") as f:
        text = f.read()

    route = re.search(r'<Route [^>]*?id="(\d+)" name="Strings"', text)
    processor = re.search(r'<Processor id="(\d+)" name="Velmora"', text)
    if route is None or processor is None or "<Extra>" in text or text.count("</ControlProtocols>") != 1:
        sys.exit("not a session with one Velmora on \"Strings\" saved without the GUI")

    window = ('<Extra><UI><Window name="P-%s-%s" visible="1" x-off="0" y-off="0" x-size="-1" y-size="-1"'
              ' custom-ui="1"/></UI></Extra>' % (route.group(1), processor.group(1)))
    with open(session, "w", encoding="utf-8") as f:
        f.write(text.replace("</ControlProtocols>", "</ControlProtocols>" + window))


if __name__ == "__main__":
    main()
