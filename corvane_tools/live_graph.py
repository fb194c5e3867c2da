"""Stand-in for the host's ``Live_Graph`` module."""


class LiveGraph:
    """The live-statistics window: keeps the balance history it is shown."""

    def __init__(self, title, strategy_name, icon_path, initial_balance):
        self.title = title
        self.strategy_name = strategy_name
        self.icon_path = icon_path
        self.initial_balance = initial_balance
        self.points = ([], [])

    def update_graph(self, strategy_name, spins, balances, stake):
        self.points = (list(spins), list(balances))

    def keep_alive(self):
        pass

    def run(self):
        pass
