"""The package's version, in this one place: the build reads it from here into the wheel's
metadata, ``corvane --version`` shows it and every results row records it."""

__version__ = "0.1.0"
