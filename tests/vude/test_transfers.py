"""Downloads, uploads, output files, URL patterns, failure lines and the exit
statuses of serial and parallel runs, against real servers on loopback."""
import os
import pty
import select
import subprocess
import time

import pytest

from conftest import Response, vude_path
from suite_helpers import refused_url

BODY = bytes(range(256)) * 40 + b"tail\n"  # 10245 bytes with zero bytes in it


def run_in_pty(args, env, answer=None, timeout=30):
    """Runs build/bin/vude with a pseudo-terminal as its controlling
    terminal, standard output and standard error. `answer` is typed once
    something was printed. Returns (status, output bytes as the terminal got
    them)."""
    path = vude_path()
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(path, [path, *map(str, args)], env)
    output = b""
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.2)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
            if answer is not None:
                os.write(fd, answer)
                answer = None
    finally:
        _, status = os.waitpid(pid, 0)
        os.close(fd)
    return os.waitstatus_to_exitcode(status), output


@pytest.fixture(scope="module")
def files(nginx):
    (nginx.docroot / "t_body.bin").write_bytes(BODY)
    (nginx.docroot / "t_hello.txt").write_bytes(b"hello\n")
    for i in range(1, 4):
        (nginx.docroot / f"t_part{i}.txt").write_bytes(b"part %d\n" % i)
    return nginx


# ---------------------------------------------------------------- downloads

def test_download_to_stdout_and_to_a_file(vude, files, tmp_path):
    r = vude("-s", files.url("/t_body.bin"))
    assert (r.returncode, r.stdout, r.stderr) == (0, BODY, b"")

    out = tmp_path / "copy.bin"
    out.write_bytes(b"an older and longer file " * 1000)
    r = vude("-s", "-o", out, files.url("/t_body.bin"))
    assert r.returncode == 0
    assert out.read_bytes() == BODY


def test_remote_name_output_dir_and_create_dirs(vude, files, tmp_path):
    r = vude("-s", "-O", files.url("/t_hello.txt"), cwd=tmp_path)
    assert r.returncode == 0
    assert (tmp_path / "t_hello.txt").read_bytes() == b"hello\n"

    r = vude("-s", "--create-dirs", "--output-dir", tmp_path / "d1", "-o", "a/b/out.txt",
             files.url("/t_hello.txt"))
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "d1" / "a" / "b" / "out.txt").read_bytes() == b"hello\n"

    # Without --create-dirs the missing directory is an error.
    r = vude("-o", tmp_path / "nodir" / "out.txt", files.url("/t_hello.txt"))
    assert r.returncode == 23
    assert b"Warning: Failed to create the file " in r.stderr
    assert b"vude: (23)" in r.stderr


def test_create_dirs_reports_a_directory_it_cannot_make(vude, files, tmp_path):
    (tmp_path / "plain").write_text("")
    r = vude("-s", "--create-dirs", "-o", tmp_path / "plain" / "sub" / "f", files.url("/t_hello.txt"))
    assert r.returncode == 23
    assert r.stderr.startswith(b"Error creating directory %s.\n" % str(tmp_path / "plain" / "sub").encode())


def test_url_pattern_names_outputs(vude, files, tmp_path):
    r = vude("-s", files.url("/t_part[1-3].txt"), "-o", "got_#1.txt", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    for i in range(1, 4):
        assert (tmp_path / f"got_{i}.txt").read_bytes() == b"part %d\n" % i


def test_pattern_to_stdout_prints_positions_and_separators(vude, files):
    r = vude(files.url("/t_part{1,2}.txt"), "--no-progress-meter")
    assert r.returncode == 0
    url1, url2 = files.url("/t_part1.txt"), files.url("/t_part2.txt")
    assert r.stdout == (f"--_vude_--{url1}\npart 1\n--_vude_--{url2}\npart 2\n").encode()
    assert r.stderr == (f"\n[1/2]: {url1} --> <stdout>\n\n[2/2]: {url2} --> <stdout>\n").encode()


def test_resume_from_the_size_of_the_file(vude, files, tmp_path):
    out = tmp_path / "resumed.bin"
    out.write_bytes(BODY[:1000])
    r = vude("-s", "-C", "-", "-o", out, files.url("/t_body.bin"))
    assert r.returncode == 0, r.stderr
    assert out.read_bytes() == BODY
    assert files.log()[-1]["status"] == "206"


def test_empty_answer_still_creates_the_file(vude, scripted_http, tmp_path):
    scripted_http.script("/empty", Response(200, b""))
    out = tmp_path / "empty.txt"
    r = vude("-s", "-o", out, scripted_http.url("/empty"))
    assert r.returncode == 0
    assert out.exists() and out.read_bytes() == b""


def test_time_condition_not_met_leaves_no_file(vude, files, tmp_path):
    out = tmp_path / "never.txt"
    r = vude("-s", "-z", "Jan 1 2100", "-o", out, files.url("/t_hello.txt"))
    assert r.returncode == 0
    assert not out.exists()


def test_cut_connection_is_reported_with_the_partial_file(vude, scripted_http, tmp_path):
    scripted_http.script("/cut", Response(200, b"x" * 5000, drop_after=1000))
    out = tmp_path / "cut.bin"
    r = vude("-s", "-S", "-o", out, scripted_http.url("/cut"))
    assert r.returncode == 18
    assert r.stderr.startswith(b"vude: (18) ")
    assert b"4000 bytes remaining" in r.stderr
    assert out.stat().st_size == 1000


# ------------------------------------------------------------------ uploads

def test_upload_file_to_http_and_ftp(vude, files, ftp_server, tmp_path):
    src = tmp_path / "up.bin"
    src.write_bytes(BODY)
    r = vude("-s", "-T", src, files.url("/upload/"))
    assert r.returncode == 0, r.stderr
    assert (files.docroot / "upload" / "up.bin").read_bytes() == BODY

    r = vude("-s", "-T", src, ftp_server.url("/ftp_up.bin"))
    assert r.returncode == 0, r.stderr
    assert (ftp_server.root / "ftp_up.bin").read_bytes() == BODY


def test_upload_from_standard_input(vude, scripted_http):
    scripted_http.script("/in", Response(201, b"ok\n"))
    r = vude("-s", "-T", "-", scripted_http.url("/in"), input=b"from stdin\n")
    assert r.returncode == 0
    assert scripted_http.requests[-1].method == "PUT"
    assert scripted_http.requests[-1].body == b"from stdin\n"


def test_missing_upload_file(vude, scripted_http, tmp_path):
    r = vude("-T", tmp_path / "absent", scripted_http.url("/x"))
    assert r.returncode == 26
    assert r.stderr == (b"vude: Can't open '%s'!\nvude: try 'vude --help' for more information\n"
                        b"vude: (26) %s\n" % (str(tmp_path / "absent").encode(),
                                              b"Failed to open/read local data from file/application"))
    assert scripted_http.requests == []


# ------------------------------------------------------- password prompts

def test_password_prompt_reads_standard_input_without_a_terminal(scripted_http, clean_env):
    scripted_http.script("/auth", Response(200, b"in\n"))
    r = subprocess.run([vude_path(), "-s", "-u", "alice", scripted_http.url("/auth")],
                       input=b"s3cret\n", capture_output=True, env=clean_env,
                       start_new_session=True, timeout=30)
    assert r.returncode == 0
    assert r.stderr == b"Enter host password for user 'alice':\n"
    assert scripted_http.requests[-1].headers["Authorization"] == "Basic YWxpY2U6czNjcmV0"


def test_password_prompt_on_the_terminal(scripted_http, clean_env):
    scripted_http.script("/auth", Response(200, b"in\n"))
    status, output = run_in_pty(["-s", "-u", "bob", scripted_http.url("/auth")], clean_env,
                                answer=b"pw\n")
    assert status == 0
    # The typed password is not echoed.
    assert output == b"Enter host password for user 'bob':\r\nin\r\n"
    assert scripted_http.requests[-1].headers["Authorization"] == "Basic Ym9iOnB3"


# -------------------------------------------------------- failure and --fail

def test_fail_and_fail_with_body(vude, scripted_http, tmp_path):
    scripted_http.script("/missing", Response(404, b"the error page\n"))
    out = tmp_path / "f.txt"
    r = vude("-s", "-S", "-f", "-o", out, scripted_http.url("/missing"))
    assert r.returncode == 22
    assert r.stderr == b"vude: (22) The requested URL returned error: 404\n"
    assert not out.exists()

    r = vude("--no-progress-meter", "--fail-with-body", "-o", out, scripted_http.url("/missing"))
    assert r.returncode == 22
    assert r.stderr == b"vude: (22) The requested URL returned error: 404\n"
    assert out.read_bytes() == b"the error page\n"

    r = vude("-s", "--fail-with-body", scripted_http.url("/missing"))
    assert (r.returncode, r.stdout, r.stderr) == (22, b"the error page\n", b"")


def test_failure_line_of_a_refused_connection(vude):
    url = refused_url()
    r = vude("-s", url)
    assert (r.returncode, r.stderr) == (7, b"")
    r = vude("-sS", url)
    assert r.returncode == 7
    assert r.stderr.startswith(b"vude: (7) Failed to connect to 127.0.0.1 port ")


def test_certificate_failure_names_the_help_page(vude, files):
    r = vude("-sS", files.url("/t_hello.txt", scheme="https"))
    assert r.returncode == 60
    lines = r.stderr.decode().split("\n")
    assert lines[0].startswith("vude: (60) ")
    assert lines[1] == "More details here: /usr/share/doc/vude/ssl-certificates.md"
    assert lines[2:] == [
        "",
        "vude failed to verify the legitimacy of the server and therefore could not",
        "establish a secure connection to it. To learn more about this situation and",
        "how to fix it, please visit the web page mentioned above.",
        ""]
    r = vude("-s", "--cacert", files.ca, files.url("/t_hello.txt", scheme="https"))
    assert (r.returncode, r.stdout) == (0, b"hello\n")


# ------------------------------------------------------------ exit statuses

def test_serial_status_is_the_last_transfer_unless_fail_early(vude, scripted_http):
    scripted_http.script("/ok", Response(200, b"ok\n"))
    bad = refused_url()
    r = vude("-s", scripted_http.url("/ok"), bad, scripted_http.url("/ok"))
    assert (r.returncode, r.stdout) == (0, b"ok\nok\n")
    assert len(scripted_http.requests) == 2

    scripted_http.reset()
    scripted_http.script("/ok", Response(200, b"ok\n"))
    r = vude("-s", "--fail-early", scripted_http.url("/ok"), bad, scripted_http.url("/ok"))
    assert (r.returncode, r.stdout) == (7, b"ok\n")
    assert len(scripted_http.requests) == 1

    r = vude("-s", scripted_http.url("/ok"), bad)
    assert r.returncode == 7


def test_parallel_never_runs_more_than_the_maximum(vude, scripted_http, tmp_path):
    scripted_http.script("/slow", Response(200, b"s" * 400, chunk_size=100, chunk_delay=0.15))
    r = vude("-s", "--parallel", "--parallel-max", "2", scripted_http.url("/slow?[1-5]"),
             "-o", tmp_path / "p#1")
    assert r.returncode == 0, r.stderr
    assert len(scripted_http.requests) == 5
    assert scripted_http.max_concurrent == 2
    for i in range(1, 6):
        assert (tmp_path / f"p{i}").read_bytes() == b"s" * 400


def test_parallel_status_keeps_the_latest_failure(vude, scripted_http):
    scripted_http.script("/late", Response(200, b"late\n", delay=0.8))
    r = vude("-s", "-Z", refused_url(), scripted_http.url("/late"), scripted_http.url("/late"))
    assert r.returncode == 7
    assert r.stdout == b"late\nlate\n"

    # A later failure replaces an earlier one.
    scripted_http.script("/late404", Response(404, b"", delay=0.8))
    r = vude("-s", "-f", "-Z", refused_url(), scripted_http.url("/late404"),
             scripted_http.url("/late"))
    assert r.returncode == 22


def test_parallel_fail_early_aborts_the_others(vude, scripted_http):
    scripted_http.script("/slow", Response(200, b"z" * 1000, chunk_size=10, chunk_delay=0.1))
    r = vude("-S", "-s", "-Z", "--fail-early", scripted_http.url("/slow"),
             scripted_http.url("/slow"), refused_url())
    assert r.returncode == 7
    assert r.stdout.count(b"z") < 2000  # neither slow body arrived whole
    lines = r.stderr.decode().splitlines()
    assert lines[0].startswith("vude: (7) ")
    assert lines[1:] == ["vude: (42) Transfer aborted due to critical error in another transfer"] * 2


# ------------------------------------------------------ what a terminal sees

def test_binary_output_is_refused_on_a_terminal(scripted_http, clean_env):
    scripted_http.script("/bin", Response(200, b"ab\0cd"))
    status, output = run_in_pty(["--no-progress-meter", scripted_http.url("/bin")], clean_env)
    assert status == 23
    assert output.replace(b"\r\n", b"\n") == (
        b'Warning: Binary output can mess up your terminal. Use "--output -" to tell \n'
        b'Warning: vude to output it to your terminal anyway, or consider "--output \n'
        b'Warning: <FILE>" to save to a file.\n')

    status, output = run_in_pty(["-s", "-o", "-", scripted_http.url("/bin")], clean_env)
    assert (status, output) == (0, b"ab\0cd")


def test_text_before_binary_data_passes_the_guard(scripted_http, clean_env):
    body = b"t" * 2500 + b"\0\0\0"
    scripted_http.script("/late0", Response(200, body, chunk_size=2500, chunk_delay=0.2))
    status, output = run_in_pty(["-s", scripted_http.url("/late0")], clean_env)
    assert status == 0
    assert output == body


def test_included_header_names_are_bold_on_a_terminal(scripted_http, clean_env):
    scripted_http.script("/styled", Response(200, b"body\n", headers={"Content-Type": "text/plain"}))
    status, output = run_in_pty(["-s", "-i", scripted_http.url("/styled")], clean_env)
    assert status == 0
    output = output.replace(b"\r\r\n", b"\r\n")  # the terminal adds a CR to every LF
    lines = output.split(b"\r\n")
    assert lines[0] == b"HTTP/1.1 200 OK"
    assert b"\033[1mContent-Type\033[0m: text/plain" in lines
    assert output.endswith(b"\r\n\r\nbody\r\n")

    status, output = run_in_pty(["-s", "-i", "--no-styled-output", scripted_http.url("/styled")],
                                clean_env)
    assert b"\033[" not in output and b"\nContent-Type: text/plain\r\r\n" in output


# --------------------------------------------------- after the transfer

def test_remote_time_is_kept_only_when_the_server_gives_one(vude, files, scripted_http, tmp_path):
    os.utime(files.docroot / "t_hello.txt", (1000000000, 1000000000))
    out = tmp_path / "stamped.txt"
    r = vude("-s", "-R", "-o", out, files.url("/t_hello.txt"))
    assert r.returncode == 0
    assert out.stat().st_mtime == 1000000000

    scripted_http.script("/notime", Response(200, b"x"))
    out = tmp_path / "unstamped.txt"
    before = time.time()
    r = vude("-s", "-R", "-o", out, scripted_http.url("/notime"))
    assert r.returncode == 0
    assert out.stat().st_mtime >= before - 2


def test_body_that_cannot_reach_standard_output_is_an_error(files, clean_env):
    with open("/dev/full", "wb") as full:
        r = subprocess.run([vude_path(), "-sS", files.url("/t_hello.txt")], stdout=full,
                           stderr=subprocess.PIPE, env=clean_env, timeout=30)
    assert r.returncode == 23
    assert r.stderr == b"vude: (23) Failed writing body\n"


def meter_rows(stderr):
    """(Xfers, Live, Qd) of every parallel meter line printed."""
    rows = []
    for line in stderr.decode().replace("\n", "\r").split("\r"):
        fields = line.split()
        if len(fields) >= 7 and fields[4].isdigit():
            rows.append(tuple(int(f) for f in fields[4:7]))
    return rows


def test_parallel_prepares_only_one_job_ahead(vude, scripted_http, tmp_path):
    scripted_http.script("/q1", Response(200, b"first", delay=3.5))
    scripted_http.default = Response(200, b"rest")
    r = vude("-Z", "--parallel-max", "1", scripted_http.url("/q[1-20]"), "-o", tmp_path / "q#1")
    assert r.returncode == 0, r.stderr
    rows = meter_rows(r.stderr)
    assert rows and rows[-1][0] == 20
    # While the slow first transfer runs, no more than one further job is
    # waiting, however long it takes.
    assert max(queued for _, _, queued in rows) <= 1
    assert len(list(tmp_path.glob("q*"))) == 20


def test_parallel_over_one_multiplexed_connection(vude, files, tmp_path):
    r = vude("-s", "-Z", "--cacert", files.ca, files.url("/t_part[1-3].txt", scheme="h2"),
             "-o", tmp_path / "h2_#1")
    assert r.returncode == 0, r.stderr
    for i in range(1, 4):
        assert (tmp_path / f"h2_{i}").read_bytes() == b"part %d\n" % i
    assert {row["protocol"] for row in files.log()[-3:]} == {"HTTP/2.0"}
