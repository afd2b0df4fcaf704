"""What reaches the terminal, and what reaches files, when some transfers of a
run write to a terminal."""
import pytest

from conftest import Response
from test_transfers import run_in_pty


def test_output_dash_is_honoured_while_the_next_job_is_prepared(scripted_http, clean_env):
    # The second job is created while the first one runs; its own output
    # choice must not take away the first one's "--output -".
    scripted_http.script("/bin", Response(200, b"ab\0cd", delay=0.5))
    scripted_http.script("/text", Response(200, b"text\n"))
    status, output = run_in_pty(["-s", "-Z", "--parallel-max", "1", "-o", "-",
                                 scripted_http.url("/bin"), scripted_http.url("/text")],
                                clean_env)
    assert status == 0
    assert output.replace(b"\r\n", b"\n") == b"ab\0cdtext\n"



@pytest.mark.parametrize("options, answer, saved", [
    ([], Response(200, b"ab\0cd"), b"ab\0cd"),
    (["-i"], Response(200, b"ok\n", headers={"X-Name": "v"}), None),
], ids=["binary", "include"])
def test_file_after_a_transfer_to_the_terminal_gets_plain_data(scripted_http, clean_env,
                                                              tmp_path, options, answer, saved):
    scripted_http.script("/text", Response(200, b"text\n"))
    scripted_http.script("/second", answer)
    out = tmp_path / "saved"
    status, output = run_in_pty(["-s", scripted_http.url("/text"),
                                 "--next", *options, "-o", out, scripted_http.url("/second")],
                                clean_env)
    assert (status, output.replace(b"\r\n", b"\n")) == (0, b"text\n")
    data = out.read_bytes()
    if saved is not None:
        assert data == saved
    else:  # headers as received, no terminal styling
        assert b"\r\nX-Name: v\r\n" in data and b"\033[" not in data
        assert data.endswith(b"\r\n\r\nok\n")
