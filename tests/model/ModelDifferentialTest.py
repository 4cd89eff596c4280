# What Python's email package (policy.default) reads in each message of the differential
# corpus, in the same fields as ModelDifferentialTest.cpp reads them from the component.
#
# stdin: records "NAME\nKIND\nLENGTH\n" and LENGTH bytes; KIND "file" is a message as it
# stands, "saved" one that the component wrote (SMTP data: a final "." line and doubled
# leading dots, undone here as a receiver does). stdout: for each record "== NAME\n", then one
# line "FIELD\tHEX" per field, HEX being the value's bytes (UTF-8 for texts).
import binascii
import codecs
import re
import sys
from email import policy
from email.parser import BytesParser

# Charset names iconv knows and Python's codecs spell otherwise.
PYTHON_CHARSETS = {"windows-31j": "cp932"}

# The component reads 8-bit header bytes in its ANSI code page, Windows-1252; Python has no
# charset for them and makes them U+FFFD, so such a field is read here from its raw bytes in
# that code page, then parsed as Python parses any field.
ANSI = "cp1252"


def field(msg, name):
    for raw_name, raw in msg.raw_items():
        if raw_name.lower() != name.lower():
            continue
        if not any("\udc80" <= c <= "\udcff" for c in raw):
            return msg[name]
        text = raw.encode("ascii", "surrogateescape").decode(ANSI)
        text = "".join(text.splitlines())
        return policy.default.header_factory(name, text)
    return None


def address_list(msg, name):
    header = field(msg, name)
    if header is None:
        return ""
    entries = []
    for address in header.addresses:
        entries.append("%s <%s>" % (address.display_name, address.addr_spec))
    return "\n".join(entries)


def content(part):
    payload = part.get_payload(decode=True) or b""
    charset = part.get_content_charset()
    if not charset:
        return b"bytes:" + payload
    name = PYTHON_CHARSETS.get(charset, charset)
    try:
        codecs.lookup(name)
    except LookupError:
        return b"bytes(unknown charset " + charset.encode() + b"):" + payload
    return b"text:" + payload.decode(name, "replace").encode("utf-8", "surrogatepass")


UU_BEGIN = re.compile(rb"^begin [0-7]{3,4} (.*)$")


def uuencoded_sections(payload):
    """A text body's uuencoded blocks, which the component makes parts of their own: the
    text without them, then each block's bytes through binascii (None when there is none)."""
    lines = payload.split(b"\n")
    text, sections, inside = [], [], None
    for line in lines:
        bare = line.rstrip(b"\r")
        if inside is None:
            match = UU_BEGIN.match(bare)
            if match:
                inside = []
                continue
            text.append(line)
        elif bare == b"end":
            sections.append(b"".join(inside))
            inside = None
        else:
            if bare and bare != b"`":
                inside.append(binascii.a2b_uu(bare))
    if not sections:
        return None
    return b"\n".join(text), sections


class Reader:
    def __init__(self):
        self.fields = []

    def put(self, name, value):
        if isinstance(value, str):
            value = value.encode("utf-8", "surrogatepass")
        self.fields.append((name, value))

    def message(self, msg, prefix):
        subject = field(msg, "Subject")
        self.put(prefix + "subject", str(subject) if subject is not None else "")
        for name in ("From", "To", "Cc"):
            self.put(prefix + name.lower(), address_list(msg, name))
        number = prefix[:-1] if prefix else ""
        root = msg
        if msg.get_content_maintype() != "multipart" and msg.get_content_type() == "text/plain":
            found = uuencoded_sections(msg.get_payload(decode=True) or b"")
            if found:
                return self.uuencoded(msg, number, found)
        tree = self.part(root, number, True)
        self.put(prefix + "tree", tree)

    def uuencoded(self, msg, number, found):
        text, sections = found
        parts = ["text/plain"] + ["application/octet-stream"] * len(sections)
        self.put((number + "/" if number else "") + "tree", "multipart/mixed[" + ",".join(parts) + "]")
        first = child(number, 0)
        self.put(first + " type", "text/plain")
        self.put(first + " content", b"bytes:" + text)
        for i, section in enumerate(sections):
            self.put(child(number, i + 1) + " type", "application/octet-stream")
            self.put(child(number, i + 1) + " content", b"bytes:" + section)

    def part(self, part, number, root):
        kind = part.get_content_type()
        if part.get_content_maintype() == "multipart":
            children = [self.part(p, child(number, i), False) for i, p in enumerate(part.iter_parts())]
            return kind + "[" + ",".join(children) + "]"
        me = child(number, 0) if root else number
        self.put(me + " type", kind)
        if kind == "message/rfc822":
            inner = part.get_payload()
            inner = inner[0] if isinstance(inner, list) else inner
            sub = Reader()
            sub.message(inner, me + "/")
            self.fields.extend(sub.fields)
            return kind + "{" + dict(sub.fields)[me + "/tree"].decode() + "}"
        self.put(me + " content", content(part))
        return kind


def child(number, index):
    return str(index + 1) if not number else "%s.%d" % (number, index + 1)


def received(data):
    lines = data.split(b"\r\n")
    if lines[-2:] != [b".", b""]:
        raise SystemExit("saved text without its own final '.' line: %r" % data[-20:])
    lines = [l[1:] if l.startswith(b".") else l for l in lines[:-2]]
    return b"\r\n".join(lines) + b"\r\n"


def main():
    data = sys.stdin.buffer.read()
    out = sys.stdout.buffer
    at = 0
    while at < len(data):
        name_end = data.index(b"\n", at)
        kind_end = data.index(b"\n", name_end + 1)
        length_end = data.index(b"\n", kind_end + 1)
        name = data[at:name_end]
        kind = data[name_end + 1:kind_end]
        length = int(data[kind_end + 1:length_end])
        body = data[length_end + 1:length_end + 1 + length]
        at = length_end + 1 + length
        if kind == b"saved":
            body = received(body)
        msg = BytesParser(policy=policy.default).parsebytes(body)
        reader = Reader()
        reader.message(msg, "")
        out.write(b"== " + name + b"\n")
        for field, value in reader.fields:
            out.write(field.encode() + b"\t" + value.hex().encode() + b"\n")


main()
