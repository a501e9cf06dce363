#!/usr/bin/env python3
"""Makes a saved Ardour session look as if the user had loaded an impulse
response into Velmora and switched "Use imported IR" on (the editor that does
this is not available headlessly).

Usage: add_impulse_response.py <session.ardour> <response.wav>

Writes the response (48 kHz mono: a unit impulse at 0 and an equal one 12000
samples later, so every sound comes out twice, 0.25 s apart), then patches the
Velmora element of the session: the state chunk gets "impulsePath" and
useIR = 1 (with every length and offset of its containers rewritten), and
Ardour's own copy of the parameter (the Port and Controllable values) gets 1,
as a real save would hold. Ardour applies those before the chunk, so on
reopening the chunk decides.
"""
import base64
import re
import struct
import sys
import wave
from xml.sax.saxutils import quoteattr

from vst3_state import CHUNK_HEADER, chunk_parts, split_component, sub_once, velmora_processor

RATE = 48000
ECHO_LAG = 12000
USE_IR_INDEX = 33


def write_response(path):
    samples = [0] * (ECHO_LAG + 1)
    samples[0] = samples[ECHO_LAG] = 32767
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))


def patch_state_xml(xml, response):
    """The plug-in's XML: "impulsePath" on the root, useIR on."""
    xml = sub_once(r"<VelmoraState\b", "<VelmoraState impulsePath=%s" % quoteattr(response), xml, "VelmoraState root")
    return sub_once(r'(<PARAM id="useIR" value=")[^"]*(")', r"\g<1>1.0\g<2>", xml, "useIR PARAM")


def patch_component(data, response):
    """The XML container with patched text; the wrapper's trailer is
    self-contained and kept as is."""
    xml, trailer = split_component(data)
    xml = patch_state_xml(xml, response).encode("utf-8")
    return struct.pack("<4sI", b"VC2!", len(xml)) + xml + trailer


def patch_chunk(chunk, response):
    """Rebuilt part by part so that all offsets and sizes stay consistent."""
    (magic, version, class_id), parts = chunk_parts(chunk)
    parts = [(part_id, patch_component(body, response) if part_id == b"Comp" else body) for part_id, body in parts]

    bodies, entries, offset = b"", b"", struct.calcsize(CHUNK_HEADER)
    for part_id, body in parts:
        entries += struct.pack("<4sqq", part_id, offset, len(body))
        bodies += body
        offset += len(body)
    header = struct.pack(CHUNK_HEADER, magic, version, class_id, offset)
    return header + bodies + struct.pack("<4si", b"List", len(parts)) + entries


def patch_session(text, response):
    def patch_processor(processor):
        chunk = re.search(r"<chunk>([^<]*)</chunk>", processor).group(1)
        patched = base64.b64encode(patch_chunk(base64.b64decode(chunk), response)).decode("ascii")
        processor = processor.replace(chunk, patched)

        # Ardour keeps each parameter as a Port, in parameter order.
        ports = list(re.finditer(r'<Port id="\d+" value="([^"]*)"/>', processor))
        if len(ports) <= USE_IR_INDEX:
            sys.exit("only %d Port values" % len(ports))
        value = ports[USE_IR_INDEX].span(1)
        processor = processor[:value[0]] + "1" + processor[value[1]:]

        return sub_once(r'(<Controllable name="Use imported IR"[^>]*? value=")[^"]*(")', r"\g<1>1\g<2>",
                        processor, "Use imported IR control")

    start, end = velmora_processor(text)
    return text[:start] + patch_processor(text[start:end]) + text[end:]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    session, response = sys.argv[1], sys.argv[2]
    write_response(response)
    with open(session, encoding="utf-8") as f:
        text = f.read()
    with open(session, "w", encoding="utf-8") as f:
        f.write(patch_session(text, response))


if __name__ == "__main__":
    main()
