"""Our armhf scriptgate and vude on a real 32-bit ARM kernel: what the ARM
guest of scripts/test-kernel recorded of lighttpd starting scriptgate, of the
programs scriptgate ran and of vude's fetches (tests/kernel/guest/web.sh).

Run by scripts/test-kernel for the ARM guest only, with KERNEL_CONSOLE_LOG
naming its console log."""
from console_log import blocks, keyvals, out  # noqa: F401


def test_cgi_output_through_lighttpd_and_scriptgate(blocks):
    # the lines that stay while the access point runs
    def steady(text):
        lines = text.splitlines()
        return lines[:3] + [x for x in lines if "Encryption:" in x]
    direct = steady(out(blocks, "web/rizuvu-direct"))
    assert direct[0].startswith('wlan0     ESSID: "kern-open"')
    for name in ("web/wifi", "web/after-drain"):
        assert blocks[name][0] == 0
        assert steady(blocks[name][1]) == direct


def test_posted_body_reaches_the_program_whole(blocks):
    assert blocks["web/post"][0] == 0
    assert out(blocks, "web/post").split()[0] == out(blocks, "web/body-md5").split()[0]


def test_program_that_cannot_start(blocks):
    # no header from the program: lighttpd answers 500; scriptgate's reason
    # reaches lighttpd's error log through the program's standard error
    assert blocks["web/broken"] == (0, "500")
    assert out(blocks, "web/broken-log").startswith("couldn't execve '/www/cgi-bin/broken': ")


def test_sigterm_lets_the_running_request_finish(blocks):
    assert keyvals(out(blocks, "web/drain")) == {"answer": "finished", "ended": "yes"}


def test_vfork_child_shares_the_parent_memory(blocks):
    # unlike under the user-mode emulator, where vfork is a fork
    assert blocks["web/vfork"] == (0, "vfork_shares_memory=yes")
