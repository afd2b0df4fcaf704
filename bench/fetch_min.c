/* The smallest libcurl download: one easy handle, a write callback that
 * counts the bytes (or writes them to a descriptor with -o), nothing else.
 * It is the ceiling the library allows for a transfer, and the baseline of
 * memory and start-up time.
 *
 *   fetch_min [-k CAFILE] [-o FILE] [-n COUNT] [-A AGENT] URL
 *
 * With -n the URL is performed COUNT times on the same handle; a "%d" in
 * the URL is replaced by the number of the round (1 to COUNT). -A sends a
 * User-Agent header, which libcurl formats anew for every transfer. */
#include <curl/curl.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct sink {
  int fd;          /* -1: count only */
  long long bytes; /* bytes received over all rounds */
};

static size_t on_data(char *data, size_t size, size_t nmemb, void *user) {
  struct sink *s = user;
  size_t n = size * nmemb;
  s->bytes += (long long)n;
  if (s->fd >= 0) {
    size_t done = 0;
    while (done < n) {
      ssize_t w = write(s->fd, data + done, n - done);
      if (w <= 0) return 0;
      done += (size_t)w;
    }
  }
  return n;
}

int main(int argc, char **argv) {
  const char *cafile = NULL, *out = NULL, *agent = NULL;
  long count = 1;
  int opt;
  while ((opt = getopt(argc, argv, "k:o:n:A:")) != -1) {
    if (opt == 'k') cafile = optarg;
    else if (opt == 'o') out = optarg;
    else if (opt == 'n') count = atol(optarg);
    else if (opt == 'A') agent = optarg;
    else return 2;
  }
  if (optind + 1 != argc || count < 1) {
    fprintf(stderr, "usage: fetch_min [-k CAFILE] [-o FILE] [-n COUNT] [-A AGENT] URL\n");
    return 2;
  }
  const char *url = argv[optind];
  struct sink s = {-1, 0};
  if (out && (s.fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644)) < 0) {
    perror(out);
    return 23;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  __typeof__(curl_easy_init()) h = curl_easy_init(); /* the easy handle */
  if (!h) return 27;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &s);
  /* The receive buffer vude uses, so both read the socket alike. */
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 102400L);
  if (cafile) curl_easy_setopt(h, CURLOPT_CAINFO, cafile);
  if (agent) curl_easy_setopt(h, CURLOPT_USERAGENT, agent);
  int templated = strstr(url, "%d") != NULL;
  char buf[4096];
  CURLcode rc = CURLE_OK;
  for (long i = 1; i <= count && rc == CURLE_OK; i++) {
    if (templated) {
      snprintf(buf, sizeof buf, url, (int)i);
      curl_easy_setopt(h, CURLOPT_URL, buf);
    } else if (i == 1) {
      curl_easy_setopt(h, CURLOPT_URL, url);
    }
    rc = curl_easy_perform(h);
  }
  if (rc != CURLE_OK) fprintf(stderr, "fetch_min: (%d) %s\n", rc, curl_easy_strerror(rc));
  curl_easy_cleanup(h);
  curl_global_cleanup();
  if (s.fd >= 0 && close(s.fd) != 0) return 23;
  return (int)rc;
}
