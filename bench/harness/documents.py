"""Key information documents as a key server publishes them: the server's
version, then one KeyDetails element per key, then the end of KeysInfo, and,
for the streaming sizes, a comment that pads the document to its size."""

VERSION = "8.1.2"
TYPES = ("0", "1", "3")
PAD_LINE = b"x" * 99 + b"\n"


def head(keys):
    parts = [
        '<?xml version="1.0" encoding="ISO-8859-1"?>\n<KeysInfo>\n',
        "<ServerVersion>%s</ServerVersion>\n" % VERSION,
    ]
    for i in range(keys):
        parts.append(
            "<KeyDetails><KeyType>%s</KeyType><SerialNumber>%08d</SerialNumber>"
            "<HardLimit>%d</HardLimit><LicenseInUse>%d</LicenseInUse>"
            "<PartNumber>PN%07d</PartNumber></KeyDetails>\n"
            % (TYPES[i % 3], 10000000 + i, 25 + i % 100, i % 10, i)
        )
    parts.append("</KeysInfo>\n")
    return "".join(parts).encode("ascii")


def document(keys):
    return head(keys)


class PaddedDocument:
    """A document of exactly `size` bytes (at least its head), produced in
    chunks so that no size is ever held whole in memory."""

    CHUNK_LINES = 10486  # about 1 MiB of padding per chunk

    def __init__(self, size, keys=3):
        self.head = head(keys)
        self.size = max(size, len(self.head))

    def chunks(self):
        yield self.head
        rest = self.size - len(self.head)
        if rest <= 0:
            return
        opening, closing = b"<!--\n", b"-->\n"
        if rest < len(opening) + len(closing):
            yield b"\n" * rest
            return
        yield opening
        body = rest - len(opening) - len(closing)
        block = PAD_LINE * self.CHUNK_LINES
        while body > 0:
            piece = block if body >= len(block) else block[:body]
            yield piece
            body -= len(piece)
        yield closing


def write(path, data_chunks):
    with open(path, "wb") as out:
        for chunk in data_chunks:
            out.write(chunk)
