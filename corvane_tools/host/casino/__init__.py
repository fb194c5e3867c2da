"""A simulated casino table that answers the host calls of a live run.

``clock`` keeps simulated time, ``layout`` the wheel and the chips on the felt, ``table``
the betting phases, results and the casino's balance, ``records`` the host's records and
mail, ``session`` which table the ``Mossgate`` and ``Live_Graph`` stand-ins talk to, and
``runner`` plays a whole live run of the strategy on it.
"""
