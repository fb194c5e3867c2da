"""The money header's round2 against the interpreter's round(x, 2), bit for bit."""

import math
import random
import shutil
import struct
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]


@pytest.fixture(scope="module")
def round2(tmp_path_factory):
    """round2 of core/corvane/money.h, compiled on its own into a small probe program."""
    compiler = shutil.which("c++") or shutil.which("g++") or shutil.which("clang++")
    if compiler is None:
        pytest.skip("no C++ compiler to build the probe with")
    probe = tmp_path_factory.mktemp("probe") / "round2_probe"
    subprocess.run(
        [
            compiler,
            "-std=c++20",
            "-O2",
            "-I",
            str(ROOT / "core"),
            "-o",
            str(probe),
            str(ROOT / "tests/probes/round2_probe.cpp"),
            str(ROOT / "core/corvane/money.cpp"),
        ],
        check=True,
    )

    def run(values):
        data = struct.pack(f"<{len(values)}d", *values)
        out = subprocess.run([str(probe)], input=data, capture_output=True, check=True).stdout
        return list(struct.unpack(f"<{len(values)}d", out))

    return run


def same_double(a, b):
    return (math.isnan(a) and math.isnan(b)) or struct.pack("<d", a) == struct.pack("<d", b)


def uniform_bits(rng, count):
    return [struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0] for _ in range(count)]


def values_of(kind):
    rng = random.Random(kind)
    if kind == "uniform bits":
        return uniform_bits(rng, 20000)
    if kind == "cents and neighbours":
        cents = [n / 100 for n in rng.sample(range(-(10**9), 10**9), 5000)]
        return cents + [math.nextafter(x, math.inf) for x in cents] + [math.nextafter(x, -math.inf) for x in cents]
    if kind == "eighths (exact halves of a cent)":
        return [sign * (n + j / 8) for n in range(0, 3000, 7) for j in range(8) for sign in (1, -1)]
    if kind == "decimal look-alikes":  # 2.675 is stored below its decimal text
        return [float(f"{n}.{d:02d}5") for n in range(0, 200) for d in range(0, 100, 3)]
    if kind == "beyond 2^46 (cents above 2^53)":
        return [
            sign * (2.0**e + j / 8 + k)
            for e in range(44, 56)
            for j in range(8)
            for k in (0, 1, 12345)
            for sign in (1, -1)
        ]
    if kind == "small and special":
        return [
            0.0,
            -0.0,
            0.004,
            0.005,
            0.015,
            -0.005,
            -0.001,
            5e-324,
            -5e-324,
            2.2250738585072014e-308,
            1e-3,
            0.125,
            0.375,
            2.675,
            1.005,
            1e16,
            1e300,
            -1e300,
            1.7976931348623157e308,
            math.inf,
            -math.inf,
            math.nan,
        ]
    raise AssertionError(kind)


@pytest.mark.parametrize(
    "kind",
    [
        "uniform bits",
        "cents and neighbours",
        "eighths (exact halves of a cent)",
        "decimal look-alikes",
        "beyond 2^46 (cents above 2^53)",
        "small and special",
    ],
)
def test_round2_is_the_interpreters_round(round2, kind):
    values = values_of(kind)
    got = round2(values)
    wrong = [(x, y, round(x, 2)) for x, y in zip(values, got, strict=True) if not same_double(y, round(x, 2))]
    assert not wrong[:5]
