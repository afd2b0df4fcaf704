# Helpers of the guest's scenario (sourced by init).

# block NAME CMD...: runs CMD and prints its output and exit status as a block.
block() {
  name=$1
  shift
  out=$("$@" 2>&1)
  rc=$?
  echo "@@BEGIN $name $(cut -d' ' -f1 /proc/uptime)"
  printf '%s\n' "$out"
  echo "@@RC $rc"
  echo "@@END $name"
}

# Loads the wireless modules afresh: cfg80211 with the regulatory domain $1,
# mac80211_hwsim with $2 radios.
load_radios() {
  rmmod mac80211_hwsim 2>/dev/null
  rmmod mac80211 2>/dev/null
  rmmod cfg80211 2>/dev/null
  insmod /modules/cfg80211.ko ieee80211_regdom="$1"
  insmod /modules/mac80211.ko
  insmod /modules/mac80211_hwsim.ko radios="$2"
  # the regulatory database is read asynchronously after loading
  sleep 2
}

# Stops every daemon of the last world.
stop_daemons() {
  killall hostapd wpa_supplicant 2>/dev/null
  n=0
  while pidof hostapd wpa_supplicant >/dev/null && [ $n -lt 50 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  rm -f /var/run/hostapd/* /var/run/wpa_supplicant/*
}

# start_ap IFACE CONF: starts hostapd for a configuration file.
start_ap() {
  hostapd -B -P "/tmp/w/hostapd-$1.pid" "$2" > "/tmp/w/hostapd-$1.log" 2>&1
}

# start_sta IFACE CONF: starts wpa_supplicant on an interface.
start_sta() {
  ip link set "$1" up
  wpa_supplicant -B -i "$1" -c "$2" -P "/tmp/w/wpa-$1.pid" -f "/tmp/w/wpa-$1.log"
}

# wait_until COMMAND...: runs COMMAND every 0.1 s until it succeeds, for 900
# tries at most (a minute or more on the emulator); false if it never did.
wait_until() {
  n=0
  while [ $n -lt 900 ]; do
    "$@" && return 0
    sleep 0.1
    n=$((n + 1))
  done
  return 1
}

# wait_state IFACE STATE: waits until wpa_supplicant's state is STATE.
wait_state() {
  wait_until sh -c "wpa_cli -i '$1' status 2>/dev/null | grep -qx 'wpa_state=$2'" && return 0
  echo "@@NOTE $1 never reached $2"
  return 1
}

# wait_ap IFACE: waits until hostapd's interface is enabled.
wait_ap() {
  wait_until sh -c "hostapd_cli -i '$1' status 2>/dev/null | grep -qx 'state=ENABLED'" && return 0
  echo "@@NOTE $1 never enabled"
  cat /tmp/w/hostapd-*.log
  return 1
}

# Every rizuvu command but scan on IFACE, prefixed with world W.
rizuvu_all() {
  w=$1
  i=$2
  for c in info txpowerlist freqlist countrylist htmodelist assoclist; do
    block "$w/$i/rizuvu-$c" rizuvu "$i" "$c"
  done
}

# rizuvu_scans W IFACES...: rizuvu's scan of every interface, all at once and
# after every other report: rizuvu waits for a scan at most ten seconds, and
# under TCG a radio may still be scanning then (on another channel, with that
# channel's power).
rizuvu_scans() {
  w=$1
  shift
  for i in "$@"; do
    (rizuvu "$i" scan > "/tmp/w/scan-$i" 2>&1; echo $? > "/tmp/w/scan-$i.rc") &
  done
  wait
  # Scans of every radio at once can outlast rizuvu's wait for its scan on a
  # loaded emulator; rizuvu then prints the cells it has, which may miss one
  # the daemon's earlier scan found. Such an interface is scanned once more,
  # alone; the checks compare whichever scan came last.
  for i in "$@"; do
    wpa_cli -i "$i" scan_results 2>/dev/null | while read -r bssid rest; do
      case $bssid in ??:??:??:??:??:??) ;; *) continue ;; esac
      grep -qi "$bssid" "/tmp/w/scan-$i" || { echo missing; break; }
    done | grep -q missing || continue
    echo "kernel stage: $i: rizuvu's scan missed a cell; scanning it again alone"
    rizuvu "$i" scan > "/tmp/w/scan-$i" 2>&1
    echo $? > "/tmp/w/scan-$i.rc"
  done
  for i in "$@"; do
    block "$w/$i/rizuvu-scan" sh -c "cat /tmp/w/scan-$i; exit \$(cat /tmp/w/scan-$i.rc)"
  done
}

# The kernel's and the daemons' view of IFACE.
truth_sysfs() {
  w=$1
  i=$2
  block "$w/$i/sysfs" sh -c "
    echo address=\$(cat /sys/class/net/$i/address)
    echo type=\$(cat /sys/class/net/$i/type)
    if [ -e /sys/class/net/$i/phy80211 ]; then
      echo phy=\$(cat /sys/class/net/$i/phy80211/name)
      echo phy_address=\$(cat /sys/class/net/$i/phy80211/macaddress)
    fi"
}

truth_ap() {
  w=$1
  i=$2
  block "$w/$i/hostapd-status" hostapd_cli -i "$i" status
  block "$w/$i/hostapd-config" hostapd_cli -i "$i" get_config
  block "$w/$i/hostapd-stations" hostapd_cli -i "$i" all_sta
}

truth_sta() {
  w=$1
  i=$2
  block "$w/$i/wpa-status" wpa_cli -i "$i" status
  block "$w/$i/wpa-signal" wpa_cli -i "$i" signal_poll
  block "$w/$i/wpa-freqs" wpa_cli -i "$i" get_capability freq
}

# truth_scan W IFACES...: fresh scans of wpa_supplicant, started at once on
# every interface, and their result lists.
truth_scan() {
  w=$1
  shift
  for i in "$@"; do wpa_cli -i "$i" scan >/dev/null; done
  # a scan of every channel of hwsim's bands takes about ten seconds here
  sleep 12
  for i in "$@"; do
    block "$w/$i/wpa-scan" wpa_cli -i "$i" scan_results
  done
}
