// The nl80211 socket and the request/answer loop.
#include "nl80211_socket.h"

#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

struct Nl80211Socket {
  nl_sock *sock = nullptr;
  int family = -1;
  bool tried = false;  // opening has been tried (and is not tried again)
  bool lost = false;   // nl80211 could not be reached, or an answer broke off
};

Nl80211Socket state;

bool open_socket() {
  if (state.sock != nullptr) return true;
  if (state.tried) return false;
  state.tried = true;
  nl_sock *sock = nl_socket_alloc();
  if (sock != nullptr && genl_connect(sock) == 0) {
    int family = genl_ctrl_resolve(sock, "nl80211");
    if (family >= 0) {
      nl_socket_set_buffer_size(sock, 65536, 0);
      state.sock = sock;
      state.family = family;
      return true;
    }
  }
  if (sock != nullptr) nl_socket_free(sock);
  std::fputs("nl80211: the kernel does not answer for nl80211\n", stderr);
  state.lost = true;
  return false;
}

// After an answer that broke off the socket is out of step with the
// kernel: say so once and ask nothing more for the rest of the run.
void give_up() {
  std::fputs("nl80211: the kernel's answer broke off\n", stderr);
  nl_socket_free(state.sock);
  state.sock = nullptr;
  state.lost = true;
}

// State of one answer.
struct Answer {
  Nl80211Handler handler;
  void *arg;
  int status = 1;  // 1 while waiting, then 0 or a negative errno
  bool interrupted = false;  // the kernel marked the dump as inconsistent
};

int on_valid(nl_msg *msg, void *arg) {
  auto *answer = static_cast<Answer *>(arg);
  if (answer->handler != nullptr) answer->handler(msg, answer->arg);
  return NL_SKIP;
}

// The end of a dump, with the dump's own status: a dump that fails part
// way ends with a negative errno here.
int on_finish(nl_msg *msg, void *arg) {
  int error = 0;
  nlmsghdr *hdr = nlmsg_hdr(msg);
  if (nlmsg_datalen(hdr) >= static_cast<int>(sizeof error))
    std::memcpy(&error, nlmsg_data(hdr), sizeof error);
  static_cast<Answer *>(arg)->status = error < 0 ? error : 0;
  return NL_SKIP;
}

int on_interrupted(nl_msg *, void *arg) {
  static_cast<Answer *>(arg)->interrupted = true;
  return NL_OK;
}

int on_ack(nl_msg *, void *arg) {
  static_cast<Answer *>(arg)->status = 0;
  return NL_STOP;
}

int on_error(sockaddr_nl *, nlmsgerr *err, void *arg) {
  static_cast<Answer *>(arg)->status = err->error < 0 ? err->error : -EIO;
  return NL_STOP;
}

nl_msg *build(const Nl80211Request &r) {
  nl_msg *msg = nlmsg_alloc();
  if (msg == nullptr) return nullptr;
  bool ok = genlmsg_put(msg, NL_AUTO_PORT, NL_AUTO_SEQ, state.family, 0, r.dump ? NLM_F_DUMP : 0,
                        r.cmd, 0) != nullptr;
  if (ok && r.key_attr != 0) ok = nla_put_u32(msg, r.key_attr, r.key) == 0;
  if (ok && r.split_wiphy) ok = nla_put_flag(msg, NL80211_ATTR_SPLIT_WIPHY_DUMP) == 0;
  if (ok && r.scan_flags != 0) ok = nla_put_u32(msg, NL80211_ATTR_SCAN_FLAGS, r.scan_flags) == 0;
  if (!ok) {
    nlmsg_free(msg);
    return nullptr;
  }
  return msg;
}

// Whether a scan event ends the scan of the interface.
struct ScanWait {
  uint32_t ifindex;
  int status = 1;  // 1 while waiting, 0 for new results, -EAGAIN when aborted
};

// Events carry no sequence number of ours.
int accept_any(nl_msg *, void *) { return NL_OK; }

int on_scan_event(nl_msg *msg, void *arg) {
  auto *wait = static_cast<ScanWait *>(arg);
  genlmsghdr *gnlh = static_cast<genlmsghdr *>(nlmsg_data(nlmsg_hdr(msg)));
  nlattr *tb[NL80211_ATTR_MAX + 1];
  if (genlmsg_parse(nlmsg_hdr(msg), 0, tb, NL80211_ATTR_MAX, nullptr) < 0) return NL_SKIP;
  if (!tb[NL80211_ATTR_IFINDEX] || nla_get_u32(tb[NL80211_ATTR_IFINDEX]) != wait->ifindex)
    return NL_SKIP;
  if (gnlh->cmd == NL80211_CMD_NEW_SCAN_RESULTS) wait->status = 0;
  if (gnlh->cmd == NL80211_CMD_SCAN_ABORTED) wait->status = -EAGAIN;
  return NL_SKIP;
}

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace

int nl80211_run(const Nl80211Request &request, Nl80211Handler handler, void *arg) {
  if (!open_socket()) return -ENOTSUP;
  nl_msg *msg = build(request);
  if (msg == nullptr) return -ENOMEM;
  nl_cb *cb = nl_cb_alloc(NL_CB_DEFAULT);
  if (cb == nullptr) {
    nlmsg_free(msg);
    return -ENOMEM;
  }
  Answer answer{handler, arg};
  nl_cb_set(cb, NL_CB_VALID, NL_CB_CUSTOM, on_valid, &answer);
  nl_cb_set(cb, NL_CB_FINISH, NL_CB_CUSTOM, on_finish, &answer);
  nl_cb_set(cb, NL_CB_ACK, NL_CB_CUSTOM, on_ack, &answer);
  nl_cb_set(cb, NL_CB_DUMP_INTR, NL_CB_CUSTOM, on_interrupted, &answer);
  nl_cb_err(cb, NL_CB_CUSTOM, on_error, &answer);
  bool broken = nl_send_auto(state.sock, msg) < 0;
  while (!broken && answer.status > 0)
    broken = nl_recvmsgs(state.sock, cb) < 0 && answer.status > 0;
  nl_cb_put(cb);
  nlmsg_free(msg);
  if (broken) {
    give_up();
    return -EIO;
  }
  // An inconsistent dump is no answer: its objects may be missing or twice.
  if (answer.status == 0 && answer.interrupted) return -EAGAIN;
  return answer.status;
}

int nl80211_scan(uint32_t ifindex, uint32_t scan_flags, int timeout_ms) {
  if (!open_socket()) return -ENOTSUP;
  // Listen for the end of the scan before starting it.
  nl_sock *events = nl_socket_alloc();
  if (events == nullptr) return -ENOMEM;
  int status = -EIO;
  if (genl_connect(events) == 0) {
    int group = genl_ctrl_resolve_grp(events, "nl80211", NL80211_MULTICAST_GROUP_SCAN);
    if (group >= 0 && nl_socket_add_membership(events, group) == 0) {
      Nl80211Request trigger{NL80211_CMD_TRIGGER_SCAN, false, NL80211_ATTR_IFINDEX, ifindex, false,
                             scan_flags};
      status = nl80211_run(trigger, nullptr, nullptr);
      if (status == 0) {
        ScanWait wait{ifindex};
        nl_cb *cb = nl_cb_alloc(NL_CB_DEFAULT);
        if (cb != nullptr) {
          nl_cb_set(cb, NL_CB_SEQ_CHECK, NL_CB_CUSTOM, accept_any, nullptr);
          nl_cb_set(cb, NL_CB_VALID, NL_CB_CUSTOM, on_scan_event, &wait);
          long long deadline = now_ms() + timeout_ms;
          while (wait.status > 0) {
            long long left = deadline - now_ms();
            if (left <= 0) break;
            pollfd pfd = {nl_socket_get_fd(events), POLLIN, 0};
            int ready = poll(&pfd, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || nl_recvmsgs(events, cb) < 0) break;
          }
          nl_cb_put(cb);
        }
        status = wait.status == 0 ? 0 : -ETIMEDOUT;
        if (wait.status < 0) status = wait.status;
      }
    }
  }
  nl_socket_free(events);
  return status;
}

bool nl80211_lost() { return state.lost; }

void nl80211_close() {
  if (state.sock != nullptr) nl_socket_free(state.sock);
  state = Nl80211Socket{};
}
