"""The simulated table's pace, in table seconds: each spin's betting window, then the
ball's run with betting closed. The exact figures tell a count of spins in time by it."""

BETTING_SECONDS = 15.0
CLOSED_SECONDS = 12.0
SPIN_SECONDS = BETTING_SECONDS + CLOSED_SECONDS
