"""The optional packages the tools import, each with the extra of the ``corvane`` package
that installs it: the three extension modules need none of them, so a plain install leaves
them out."""

import importlib.util

# Package (as imported) -> the extra that brings it; the extras themselves are listed in
# pyproject.toml, and a test holds the two together.
EXTRA_OF = {"matplotlib": "tools", "tqdm": "tools", "waitress": "tools", "selenium": "test"}


def install_hint(package: str) -> str:
    extra = EXTRA_OF[package]
    return f'{package} is not installed; the {extra} extra brings it: pip install "corvane[{extra}]"'


def missing_hint(error: ModuleNotFoundError) -> str | None:
    """The one line to print for an import that failed on a package of an extra, or None
    when the missing module is none of them."""
    package = (error.name or "").partition(".")[0]
    return install_hint(package) if package in EXTRA_OF else None


def require(extra: str) -> None:
    """Raises ModuleNotFoundError for the first package of ``extra`` that is not installed,
    before anything has run that it would leave half done."""
    for package, its_extra in EXTRA_OF.items():
        if its_extra == extra and importlib.util.find_spec(package) is None:
            raise ModuleNotFoundError(f"No module named {package!r}", name=package)
