#!/usr/bin/env python3
"""Reads Velmora's state out of a saved Ardour session.

Usage: vst3_state.py <session.ardour>   prints the plug-in's state XML

Ardour keeps a VST3 plug-in's state as a base64 <chunk> in its processor
element: a preset-like container whose "Comp" part holds the framework's XML
state container.
"""
import base64
import re
import struct
import sys

CHUNK_HEADER = "<4si32sq"


def sub_once(pattern, replacement, text, what):
    result, count = re.subn(pattern, replacement, text, flags=re.S)
    if count != 1:
        sys.exit("expected one %s, found %d" % (what, count))
    return result


def chunk_parts(chunk):
    """The preset-like container: "VST3", version, class id, offset of the
    chunk list; the list names each part (Comp, Cont) by offset and size.
    Returns (magic, version, class id) and the parts as (id, body)."""
    magic, version, class_id, list_offset = struct.unpack_from(CHUNK_HEADER, chunk, 0)
    list_id, count = struct.unpack_from("<4si", chunk, list_offset)
    if magic != b"VST3" or list_id != b"List":
        sys.exit("state chunk is not a VST3 preset container")

    parts = []
    for i in range(count):
        part_id, offset, size = struct.unpack_from("<4sqq", chunk, list_offset + 8 + 20 * i)
        parts.append((part_id, chunk[offset:offset + size]))
    if not any(part_id == b"Comp" for part_id, _ in parts):
        sys.exit("state chunk has no component state")
    return (magic, version, class_id), parts


def split_component(data):
    """The framework's XML container: "VC2!", text length, text, a zero byte,
    then the wrapper's own trailer. Returns the text and the trailer."""
    magic, length = struct.unpack_from("<4sI", data, 0)
    if magic != b"VC2!" or data[8 + length] != 0:
        sys.exit("component state is not an XML state container")
    return data[8:8 + length].decode("utf-8"), data[8 + length:]


def velmora_processor(text):
    """The span of the Velmora processor element."""
    found = list(re.finditer(r'<Processor [^>]*name="Velmora".*?</Processor>', text, flags=re.S))
    if len(found) != 1:
        sys.exit("expected one Velmora processor, found %d" % len(found))
    return found[0].span()


def state_xml(text):
    start, end = velmora_processor(text)
    chunk = re.search(r"<chunk>([^<]*)</chunk>", text[start:end]).group(1)
    _, parts = chunk_parts(base64.b64decode(chunk))
    return split_component(dict(parts)[b"Comp"])[0]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        print(state_xml(f.read()))


if __name__ == "__main__":
    main()
