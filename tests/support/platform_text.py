"""What the interpreter's default text encoding (``open`` without an encoding) cannot read.

The suite runs where that encoding is UTF-8 and where it is an ANSI code page, as on the
host's Windows (cp1252 decodes every byte but five, 0xFF included).
"""

import locale

CANDIDATES = (b"\xff", b"\x81", b"\x8d", b"\x8f", b"\x90", b"\x9d")


def undecodable_byte() -> bytes:
    """A byte that text files opened with the default encoding refuse to decode."""
    encoding = locale.getpreferredencoding(False)
    for candidate in CANDIDATES:
        try:
            candidate.decode(encoding)
        except UnicodeDecodeError:
            return candidate
    raise AssertionError(f"the default encoding {encoding} decodes every candidate byte")
