"""The stand-in host: the simulated casino table, the ``Mossgate`` and ``Live_Graph``
stand-ins served by it, the host page with its server and installer copies, and the
browser that looks at the page."""
