# The web checks of the guest (sourced by init when the image carries
# lighttpd): lighttpd starts scriptgate for /cgi-bin/, vude fetches.

web_checks() {
  mkdir -p /www/cgi-bin /etc/config /var/log/lighttpd
  cp /scenario/misc /etc/config/misc
  cat > /tmp/lighttpd.conf <<'EOF'
server.document-root = "/www"
server.bind = "127.0.0.1"
server.port = 8080
server.errorlog = "/tmp/lighttpd-error.log"
server.modules = ( "mod_fastcgi" )
fastcgi.server = ( "/cgi-bin/" =>
  ( "scriptgate" =>
    ( "socket" => "/tmp/scriptgate.socket",
      "bin-path" => "/usr/sbin/scriptgate",
      "max-procs" => 1,
      "bin-environment" => ( "PATH" => "/usr/sbin:/usr/bin:/sbin:/bin" ),
      "check-local" => "enable" )))
EOF
  cat > /www/cgi-bin/wifi <<'EOF'
#!/bin/sh
printf 'Content-Type: text/plain\r\n\r\n'
rizuvu wlan0 info
EOF
  cat > /www/cgi-bin/echo <<'EOF'
#!/bin/sh
printf 'Content-Type: application/octet-stream\r\n\r\n'
head -c "$CONTENT_LENGTH"
EOF
  cat > /www/cgi-bin/slow <<'EOF'
#!/bin/sh
sleep 3
printf 'Content-Type: text/plain\r\n\r\nfinished'
EOF
  printf '#!/no/such/interpreter\n' > /www/cgi-bin/broken
  chmod 755 /www/cgi-bin/*

  lighttpd -f /tmp/lighttpd.conf
  n=0
  # any answer (a 404 too) means lighttpd listens
  while [ $n -lt 100 ] &&
        [ "$(vude -s -o /dev/null -w '%{http_code}' http://127.0.0.1:8080/)" = 000 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  base=http://127.0.0.1:8080/cgi-bin

  block web/vfork vfork_probe
  block web/rizuvu-direct rizuvu wlan0 info
  block web/wifi vude -s -S "$base/wifi"
  # a body of 200 kB, more than one FastCGI record and more than a pipe holds
  i=0
  : > /tmp/body
  while [ $i -lt 2000 ]; do
    printf 'line %06d of the body posted through lighttpd and scriptgate, 100 bytes long...............\n' $i >> /tmp/body
    i=$((i + 1))
  done
  block web/body-md5 md5sum /tmp/body
  block web/post sh -c "vude -s -S --data-binary @/tmp/body $base/echo | md5sum"
  block web/broken vude -s -S -o /tmp/broken.out -w '%{http_code}' "$base/broken"
  block web/broken-log grep -o "couldn't execve '[^']*': .*" /tmp/lighttpd-error.log

  pid=$(pidof scriptgate)
  vude -s -S "$base/slow" > /tmp/slow.out 2>&1 &
  vpid=$!
  sleep 1
  kill -TERM $pid
  wait $vpid
  echo "@@BEGIN web/drain"
  echo "answer=$(cat /tmp/slow.out)"
  n=0
  while [ $n -lt 50 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.1
    n=$((n + 1))
  done
  kill -0 $pid 2>/dev/null && echo "ended=no" || echo "ended=yes"
  echo "@@END web/drain"
  block web/after-drain vude -s -S "$base/wifi"
  block web/lighttpd-log cat /tmp/lighttpd-error.log
  killall lighttpd
}
