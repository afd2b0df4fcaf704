/* Preloaded into a program under test: its generic netlink sockets become
 * connections to the nl80211 responder of tests/rizuvu/nl80211 instead of
 * sockets to the kernel. The program and libnl see a netlink socket: bind
 * and getsockname speak sockaddr_nl, every answer comes from port 0, and a
 * datagram of the responder is one datagram of netlink messages.
 *
 *   RIZUVU_NL80211_RESPONDER=/path/to/socket LD_PRELOAD=.../librizuvu_nl_shim.so rizuvu ...
 *
 * A statically linked program cannot preload anything: built with
 * NL_SHIM_WRAP, this is linked into such a program with ld's --wrap=CALL for
 * each call it takes over (see CMakeLists.txt), and works the same.
 *
 * Without RIZUVU_NL80211_RESPONDER every call goes to the C library as it
 * is. Joining a multicast group (NETLINK_ADD_MEMBERSHIP) is passed on to the
 * responder as an NLMSG_NOOP message whose payload is the group number. When
 * the responder closes the connection, receiving fails with ECONNRESET. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/netlink.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

enum { MAX_FDS = 4096 };

/* Port of every descriptor that stands for a netlink socket; 0 for the
 * others (and for a stand-in not bound yet). */
static struct {
  char active;
  uint32_t port;
} fds[MAX_FDS];

static int is_fake(int fd) { return fd >= 0 && fd < MAX_FDS && fds[fd].active; }

#ifdef NL_SHIM_WRAP
#define SHIM(name) __wrap_##name
#define REAL(name) __real_##name
#define WRAPPED(name) extern __typeof__(name) __real_##name, __wrap_##name;
WRAPPED(socket)
WRAPPED(close)
WRAPPED(bind)
WRAPPED(getsockname)
WRAPPED(setsockopt)
WRAPPED(sendmsg)
WRAPPED(sendto)
WRAPPED(send)
WRAPPED(recvmsg)
#else
#define SHIM(name) name
#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))
#endif

static int connect_responder(int type) {
  const char *path = getenv("RIZUVU_NL80211_RESPONDER");
  struct sockaddr_un addr = {.sun_family = AF_UNIX};
  if (strlen(path) >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  strcpy(addr.sun_path, path);
  int fd = REAL(socket)(AF_UNIX, SOCK_SEQPACKET | (type & SOCK_CLOEXEC), 0);
  if (fd < 0) return -1;
  if (fd >= MAX_FDS || connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
    int saved = fd >= MAX_FDS ? EMFILE : errno;
    REAL(close)(fd);
    errno = saved;
    return -1;
  }
  fds[fd].active = 1;
  fds[fd].port = 0;
  return fd;
}

int SHIM(socket)(int domain, int type, int protocol) {
  if (domain == AF_NETLINK && protocol == NETLINK_GENERIC && getenv("RIZUVU_NL80211_RESPONDER"))
    return connect_responder(type);
  return REAL(socket)(domain, type, protocol);
}

int SHIM(close)(int fd) {
  if (is_fake(fd)) fds[fd].active = 0;
  return REAL(close)(fd);
}

static int join_group(int fd, uint32_t group) {
  struct {
    struct nlmsghdr hdr;
    uint32_t group;
  } notice = {{sizeof notice, NLMSG_NOOP, 0, 0, fds[fd].port}, group};
  return REAL(send)(fd, &notice, sizeof notice, MSG_NOSIGNAL) == (ssize_t)sizeof notice ? 0 : -1;
}

int SHIM(bind)(int fd, const struct sockaddr *addr, socklen_t len) {
  if (!is_fake(fd)) return REAL(bind)(fd, addr, len);
  const struct sockaddr_nl *nl = (const struct sockaddr_nl *)addr;
  if (len < sizeof *nl || nl->nl_family != AF_NETLINK) {
    errno = EINVAL;
    return -1;
  }
  fds[fd].port = nl->nl_pid != 0 ? nl->nl_pid : (uint32_t)getpid();
  for (uint32_t bit = 0; bit < 32; bit++)
    if ((nl->nl_groups & (1u << bit)) && join_group(fd, bit + 1) != 0) return -1;
  return 0;
}

int SHIM(getsockname)(int fd, struct sockaddr *addr, socklen_t *len) {
  if (!is_fake(fd)) return REAL(getsockname)(fd, addr, len);
  struct sockaddr_nl nl = {.nl_family = AF_NETLINK, .nl_pid = fds[fd].port};
  memcpy(addr, &nl, *len < sizeof nl ? *len : sizeof nl);
  *len = sizeof nl;
  return 0;
}

int SHIM(setsockopt)(int fd, int level, int name, const void *value, socklen_t len) {
  if (!is_fake(fd) || level == SOL_SOCKET) return REAL(setsockopt)(fd, level, name, value, len);
  if (level == SOL_NETLINK && name == NETLINK_ADD_MEMBERSHIP && len >= sizeof(uint32_t))
    return join_group(fd, *(const uint32_t *)value);
  return 0;  // the other netlink options change nothing the responder does
}

ssize_t SHIM(sendmsg)(int fd, const struct msghdr *msg, int flags) {
  if (!is_fake(fd)) return REAL(sendmsg)(fd, msg, flags);
  struct msghdr own = *msg;
  own.msg_name = NULL;
  own.msg_namelen = 0;
  return REAL(sendmsg)(fd, &own, flags | MSG_NOSIGNAL);
}

ssize_t SHIM(sendto)(int fd, const void *buf, size_t len, int flags, const struct sockaddr *addr,
               socklen_t alen) {
  if (!is_fake(fd)) return REAL(sendto)(fd, buf, len, flags, addr, alen);
  return REAL(sendto)(fd, buf, len, flags | MSG_NOSIGNAL, NULL, 0);
}

ssize_t SHIM(send)(int fd, const void *buf, size_t len, int flags) {
  if (!is_fake(fd)) return REAL(send)(fd, buf, len, flags);
  return REAL(send)(fd, buf, len, flags | MSG_NOSIGNAL);
}

ssize_t SHIM(recvmsg)(int fd, struct msghdr *msg, int flags) {
  if (!is_fake(fd)) return REAL(recvmsg)(fd, msg, flags);
  struct msghdr own = *msg;
  own.msg_name = NULL;
  own.msg_namelen = 0;
  ssize_t n = REAL(recvmsg)(fd, &own, flags);
  if (n == 0) {  // the responder has gone: a netlink socket never reads 0 bytes
    errno = ECONNRESET;
    return -1;
  }
  if (n < 0) return n;
  msg->msg_flags = own.msg_flags;
  msg->msg_controllen = own.msg_controllen;
  if (msg->msg_name != NULL && msg->msg_namelen >= sizeof(struct sockaddr_nl)) {
    struct sockaddr_nl kernel = {.nl_family = AF_NETLINK};
    memcpy(msg->msg_name, &kernel, sizeof kernel);
    msg->msg_namelen = sizeof kernel;
  }
  return n;
}
