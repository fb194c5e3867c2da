"""Bad input quoted in an error message, cut to a readable length: a line of a recording or
a request line can be megabytes long, and the message should still fit a screen."""

EXCERPT_CHARS = 80


def excerpt(text: str, limit: int = EXCERPT_CHARS) -> str:
    """``text`` itself when it has at most ``limit`` characters, else its first ``limit``
    characters and "..."."""
    return text if len(text) <= limit else text[:limit] + "..."
