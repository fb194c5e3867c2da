"""Stand-in for the host's ``Mossgate`` module."""

from corvane_tools.chips import chip_values


def get_base_units(casino, table, currency):
    """The chip values the table offers for ``currency``, in the host's order."""
    return chip_values(currency)
