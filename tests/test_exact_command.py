"""The ``exact`` command and the helpers that put exact figures beside sampled ones."""

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.figures import exact_figures

AMOUNTS = ["--base-unit", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50"]


def test_exact_prints_the_figures_and_plots_the_distribution(tmp_path, capsys):
    plot = tmp_path / "final.png"
    assert main(["exact", *AMOUNTS, "--plot", str(plot)]) == 0
    out = capsys.readouterr().out
    assert "chance of reaching the target  58.752500059 %" in out
    assert "expected final balance         98.1759 (expected profit -1.8241)" in out
    assert "expected number of spins       23.1251" in out
    assert "reachable states               1,423" in out
    assert f"written to {plot}" in out
    assert plot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize(
    "extra, says",
    [
        (["--base-unit", "0.105"], "base_unit = 0.105 is not a whole number of cents"),
        (["--max-states", "10"], "more than 10 states"),
    ],
)
def test_exact_reports_refused_amounts_without_a_traceback(tmp_path, capsys, extra, says):
    plot = tmp_path / "final.png"
    out, error = refusal(capsys, ["exact", *AMOUNTS, *extra, "--plot", str(plot)])
    assert says in error
    assert out == "" and not plot.exists()


def test_progress_bar_appears_only_after_its_delay(monkeypatch, capsys):
    monkeypatch.setattr(exact_figures, "BAR_DELAY_S", 60.0)
    exact_figures.figures(0.1, 100, 20, 50, progress_bar=True)
    assert capsys.readouterr().err == ""
    monkeypatch.setattr(exact_figures, "BAR_DELAY_S", 0)
    found = exact_figures.figures(0.01, 1000, 500, 900, progress_bar=True)
    assert "exact chain" in capsys.readouterr().err
    assert found.probability == corvane_exact.analyse(0.01, 1000, 500, 900).probability


@pytest.mark.parametrize(
    "successes, trials, low, high",
    [
        (0, 10, 0.0, 0.2775),
        (5, 10, 0.2366, 0.7634),
        (10, 10, 0.7225, 1.0),
        (500, 1000, 0.4691, 0.5309),
    ],
)
def test_wilson_interval(successes, trials, low, high):
    assert exact_figures.wilson_interval(successes, trials) == pytest.approx((low, high), abs=5e-5)


@pytest.mark.parametrize("successes, trials", [(1, 0), (-1, 10), (11, 10)])
def test_wilson_interval_refuses_impossible_counts(successes, trials):
    with pytest.raises(ValueError, match=r"need 0 <= successes <= trials and trials > 0"):
        exact_figures.wilson_interval(successes, trials)


@pytest.mark.parametrize("percentage, verdict", [(58.3, "inside"), (54.0, "outside")])
def test_estimate_line_sets_the_exact_value_beside_the_interval(percentage, verdict):
    line = exact_figures.estimate_line(percentage, 0.587525000591)
    assert line.startswith(f"1000-run estimate {percentage:.1f} % (95 % Wilson interval ")
    assert line.endswith(f"exact 58.7525 %, {verdict} the interval")


def test_wilson_interval_ends_exactly_at_no_success_and_all_successes():
    assert exact_figures.wilson_interval(0, 1000)[0] == 0.0
    assert exact_figures.wilson_interval(1000, 1000)[1] == 1.0
    assert exact_figures.estimate_line(0.0, 0.0).endswith("exact 0.0000 %, inside the interval")
    assert exact_figures.estimate_line(100.0, 1.0).endswith("exact 100.0000 %, inside the interval")


@pytest.mark.parametrize(
    "extra, says",
    [
        (["--max-states", "-5"], "--max-states: must be at least 1"),
        (["--balance", "0"], "--balance: must be greater than zero"),
        (["--goal", "nan"], "--goal: expected a finite number"),
        (["--plot", "."], "--plot: '.' is a folder, not a file name"),
        (["--plot", "missing/final.png"], "--plot: no folder 'missing' to write 'final.png' into"),
    ],
)
def test_exact_refuses_bad_arguments_before_computing(monkeypatch, tmp_path, capsys, extra, says):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(SystemExit) as exit_:
        main(["exact", *AMOUNTS, *extra])
    assert exit_.value.code == 2
    err = capsys.readouterr().err
    assert says in err and "Traceback" not in err


def test_exact_plot_goes_to_the_given_name_as_png(tmp_path, capsys):
    plot = tmp_path / "final"  # no suffix: still this very file, and a PNG
    assert main(["exact", *AMOUNTS, "--plot", str(plot)]) == 0
    assert plot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_exact_plots_a_configured_run_too(tmp_path, capsys):
    plot = tmp_path / "configured.png"
    assert main(["exact", *AMOUNTS, "--progression", "1,2,4,8,16", "--table-limit", "1", "--plot", str(plot)]) == 0
    assert plot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_exact_plot_that_cannot_be_written_fails_cleanly(monkeypatch, tmp_path, capsys):
    from corvane_tools.figures import exact_plot

    def refuse(found, run, path):
        raise PermissionError(13, "Permission denied", str(path))

    monkeypatch.setattr(exact_plot, "plot_distribution", refuse)
    _, error = refusal(capsys, ["exact", *AMOUNTS, "--plot", str(tmp_path / "final.png")])
    assert error == f"cannot write the plot to {tmp_path / 'final.png'}: Permission denied"


@pytest.mark.parametrize(
    "lowest, highest, width",
    [(90.0, 130.0, 0.5), (0.0, 8.0, 0.1), (100.0, 100.3, 0.01), (0.0, 1000.0, 20), (70.0, 150.0, 1)],
)
def test_distribution_bands_have_a_round_width_the_plot_can_name(lowest, highest, width):
    from corvane_tools.figures.exact_plot import BANDS, band_width

    found = band_width(lowest, highest)
    assert found == pytest.approx(width) and (highest - lowest) / found <= BANDS
