"""The libraries the commands print from: exact and sampled figures, sweeps and backtests."""
