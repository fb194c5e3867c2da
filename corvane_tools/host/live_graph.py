"""Stand-in for the host's ``Live_Graph`` module: the balance history drawn with matplotlib,
in a window where a display exists, else into the active session's PNG file."""

import os
import sys
import textwrap

from corvane_tools.host.casino import session


def display_available():
    if sys.platform in ("win32", "darwin"):
        return True
    return bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))


class LiveGraph:
    """The live-statistics window: keeps the balance history it is shown."""

    def __init__(self, title, strategy_name, icon_path, initial_balance):
        self.title = title
        self.strategy_name = strategy_name
        self.icon_path = icon_path
        self.initial_balance = initial_balance
        self.points: tuple[list[int], list[float]] = ([], [])
        self.stake = 0
        active = session.current_or_none()
        self.save_to = active.plot_path if active else None
        self.window = bool(active and active.window and display_available())
        self.currency = active.currency if active else ""
        self.run_name = active.run_name if active else ""
        self.target = active.target if active else None
        self.floor = active.floor if active else None
        self._figure = None
        if active:
            active.graphs.append(self)

    def update_graph(self, strategy_name, spins, balances, stake):
        self.points = (list(spins), list(balances))
        self.stake = stake
        # Its newest point is the strategy's balance now: the host sees it as a report
        # (the ledger keeps to the reports that carry the cycle they follow).
        active = session.current_or_none()
        if active is not None and self.points[1]:
            active.balance_shown(self.points[1][-1])
        if self.window:
            self._draw()

    def keep_alive(self):
        if self.window and self._figure is not None:
            import matplotlib.pyplot as plt

            plt.pause(0.001)

    def run(self):
        """Returns when the window is closed, or at once after saving the PNG file."""
        if self.window:
            import matplotlib.pyplot as plt

            self._draw()
            plt.show()
            return None
        return self.save_png()

    def save_png(self):
        """Draws the history into the session's PNG file; returns its path (None: no file)."""
        if self.save_to is None:
            return None
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure

        figure = Figure(figsize=(10, 5), layout="constrained")
        FigureCanvasAgg(figure)
        self.draw(figure.add_subplot())
        self.save_to.parent.mkdir(parents=True, exist_ok=True)
        figure.savefig(self.save_to, dpi=100)
        return self.save_to

    def _draw(self):
        import matplotlib.pyplot as plt

        if self._figure is None:
            self._figure = plt.figure(self.title)
        self._figure.clear()
        self.draw(self._figure.add_subplot())
        plt.pause(0.001)

    def draw(self, axes):
        # The strategy's x values count its own history records, not spins or bets: point k
        # of the history is the balance after k bets, so that is the x-axis.
        _, balances = self.points
        axes.plot(range(len(balances)), balances, marker=".", color="tab:blue", label="balance")
        lines = [
            (self.target, "tab:green", "goal"),
            (self.initial_balance, "grey", "starting balance"),
            (self.floor, "tab:red", "loss floor"),
        ]
        for level, colour, name in lines:
            if level is not None:
                axes.axhline(level, color=colour, linestyle="--", linewidth=1, label=f"{name} {level:.2f}")
        title = f"{self.title}: {self.strategy_name}"
        if self.run_name:
            title += "\n" + textwrap.fill(self.run_name, 100)
        axes.set_title(title, fontsize=10)
        axes.set_xlabel("bet")
        axes.set_ylabel(f"balance ({self.currency})" if self.currency else "balance")
        axes.xaxis.get_major_locator().set_params(integer=True)
        # Beside the axes, so that it never covers the lines it names.
        axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1), fontsize=8)
        axes.grid(True, alpha=0.3)
