"""-F/--form and --form-string as received by a server: parts, file lists,
nested multiparts and standard input as part content."""
import email
import email.policy

from conftest import Response


def received_parts(request):
    """The multipart body of a recorded request as (message, parts)."""
    head = b"Content-Type: " + request.headers["Content-Type"].encode() + b"\r\n\r\n"
    message = email.message_from_bytes(head + request.body, policy=email.policy.HTTP)
    return message, list(message.iter_parts())


def describe(part):
    return (part.get_param("name", header="content-disposition"), part.get_filename(),
            part.get_content_type(), part.get_payload(decode=True))


def test_form_parts_reach_the_server(vude, scripted_http, tmp_path):
    scripted_http.default = Response(200, b"ok")
    one = tmp_path / "one.txt"
    one.write_bytes(b"first file\n")
    two = tmp_path / "two.bin"
    two.write_bytes(b"\x00\x01second")
    r = vude("-s", scripted_http.url("/form"),
             "-F", "text=hello world;type=text/x-note",
             "-F", f"single=@{one};filename=shown.txt",
             "-F", f"list=@{one},{two};type=application/x-two",
             "-F", f"content=<{one}",
             "-F", "nest=(;type=multipart/alternative", "-F", "inner=deep", "-F", "=)",
             "--form-string", "raw=@not-a-file")
    assert r.returncode == 0, r.stderr
    request = scripted_http.requests[0]
    assert request.method == "POST"
    message, parts = received_parts(request)
    assert message.get_content_type() == "multipart/form-data"
    assert [describe(p) for p in parts if not p.is_multipart()] == [
        ("text", None, "text/x-note", b"hello world"),
        ("single", "shown.txt", "text/plain", b"first file\n"),
        ("content", None, "text/plain", b"first file\n"),
        ("raw", None, "text/plain", b"@not-a-file"),
    ]
    nested = {p.get_param("name", header="content-disposition"): p for p in parts
              if p.is_multipart()}
    assert [(q.get_filename(), q.get_content_type(), q.get_payload(decode=True))
            for q in nested["list"].iter_parts()] == [
        ("one.txt", "text/plain", b"first file\n"),
        ("two.bin", "application/x-two", b"\x00\x01second")]
    assert nested["nest"].get_content_type() == "multipart/alternative"
    assert [q.get_payload(decode=True) for q in nested["nest"].iter_parts()] == [b"deep"]


def test_stdin_file_part_sends_from_the_current_offset(vude, scripted_http, tmp_path):
    scripted_http.default = Response(200, b"ok")
    data = bytes(range(256)) * 4  # 1024 bytes
    path = tmp_path / "input.bin"
    path.write_bytes(data)
    with open(path, "rb") as stdin:
        stdin.seek(100)
        r = vude("-s", scripted_http.url("/up"), "-F", "f=@-", stdin=stdin)
    assert r.returncode == 0, r.stderr
    _, parts = received_parts(scripted_http.requests[0])
    assert describe(parts[0])[:2] == ("f", "-")
    assert parts[0].get_payload(decode=True) == data[100:]


def test_stdin_pipe_part_is_read_whole(vude, scripted_http):
    scripted_http.default = Response(200, b"ok")
    data = b"line one\nline two\n" * 5000
    r = vude("-s", scripted_http.url("/up"), "-F", "a=<-;type=text/plain", input=data)
    assert r.returncode == 0, r.stderr
    _, parts = received_parts(scripted_http.requests[0])
    assert describe(parts[0]) == ("a", None, "text/plain", data)


def test_bad_form_arguments_warn_and_fail(vude, scripted_http):
    r = vude(scripted_http.url("/x"), "-F", "novalue")
    assert r.returncode == 2
    assert b"Warning: Illegally formatted input field!\n" in r.stderr
    r = vude(scripted_http.url("/x"), "-F", "a=b;type=plain")
    assert r.returncode == 2
    assert b"Warning: Illegally formatted content-type field!\n" in r.stderr
    assert scripted_http.requests == []
