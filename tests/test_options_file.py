"""Reading the options file the host writes from its page."""

import builtins
import json

import pytest
from support.platform_text import undecodable_byte

OPTIONS = {
    "corvane_prog": "2,4,6",
    "corvane_center": "17",
    "wait": "3",
    "corvane_options": "Fix Section",
    "corvane_reset": "5",
}
TUPLE = ("2,4,6", "17", "3", "Fix Section", "5")


@pytest.fixture
def opened(corvane, monkeypatch):
    """Files the module opens, recorded so the tests can see that each was closed."""
    files = []

    def recording_open(*args, **kwargs):
        # Handed to the module, which must close it: that is what the test checks.
        handle = builtins.open(*args, **kwargs)  # noqa: SIM115
        files.append(handle)
        return handle

    monkeypatch.setattr(corvane, "open", recording_open, raising=False)
    return files


def test_empty_file_gives_none_without_opening_it(corvane, opened, tmp_path):
    path = tmp_path / "form_data.txt"
    path.write_bytes(b"")
    assert corvane.read_data_from_file(str(path)) is None
    assert opened == []


@pytest.mark.parametrize(
    "document, expected",
    [
        ({}, (None,) * 5),
        (OPTIONS, TUPLE),
        (dict(reversed(list(OPTIONS.items()))), TUPLE),
        ({**OPTIONS, "tessit_center": "4", "brennal_center": "9"}, TUPLE),
        ({"wait": "2", "corvane_prog": "Fibonacci"}, ("Fibonacci", None, "2", None, None)),
    ],
)
def test_decoded_options_give_the_tuple_in_fixed_order(corvane, opened, tmp_path, document, expected):
    path = tmp_path / "form_data.txt"
    path.write_text(json.dumps(document))
    data = corvane.read_data_from_file(str(path))
    assert data == document
    assert corvane.process_data(data) == expected
    assert [handle.closed for handle in opened] == [True]


def test_json_null_reads_as_no_options(corvane, tmp_path):
    path = tmp_path / "form_data.txt"
    path.write_text("null")
    assert corvane.read_data_from_file(str(path)) is None


@pytest.mark.parametrize(
    "content, error",
    [
        (b"\n", json.JSONDecodeError),
        (b'{"corvane_prog": "1,2', json.JSONDecodeError),
        (b'{"corvane_prog": "' + undecodable_byte() + b'"}', UnicodeDecodeError),
    ],
)
def test_unreadable_content_raises_and_closes_the_file(corvane, opened, tmp_path, content, error):
    path = tmp_path / "form_data.txt"
    path.write_bytes(content)
    with pytest.raises(error):
        corvane.read_data_from_file(str(path))
    assert [handle.closed for handle in opened] == [True]
    assert path.read_bytes() == content


def test_missing_file_raises_file_not_found(corvane, tmp_path):
    with pytest.raises(FileNotFoundError):
        corvane.read_data_from_file(str(tmp_path / "absent.txt"))


@pytest.mark.parametrize("data", [None, [1, 2], 7])
def test_process_data_needs_a_mapping(corvane, data):
    with pytest.raises(AttributeError):
        corvane.process_data(data)


def test_replaced_json_module_is_the_one_used(corvane, monkeypatch, tmp_path):
    path = tmp_path / "form_data.txt"
    path.write_text("{}")

    class Decoder:
        @staticmethod
        def load(handle):
            return {"corvane_prog": "from replacement"}

    monkeypatch.setattr(corvane, "json", Decoder)
    assert corvane.process_data(corvane.read_data_from_file(str(path)))[0] == "from replacement"
