# The two wireless worlds of the guest (sourced by init). Each loads the
# radios afresh with its own regulatory domain, starts its access points,
# stations and mesh points, and then records every rizuvu report of every
# interface next to what sysfs, hostapd, wpa_supplicant and
# /proc/net/wireless say.

ap_conf() {  # ap_conf FILE IFACE LINES...: a hostapd configuration
  f=$1
  i=$2
  shift 2
  {
    echo "interface=$i"
    echo "driver=nl80211"
    echo "ctrl_interface=/var/run/hostapd"
    printf '%s\n' "$@"
  } > "$f"
}

sta_conf() {  # sta_conf FILE LINES...: a wpa_supplicant configuration
  f=$1
  shift
  {
    echo "ctrl_interface=/var/run/wpa_supplicant"
    echo "network={"
    printf '  %s\n' "$@"
    echo "}"
  } > "$f"
}

# The interfaces of a world and the truth of each.
record_world() {
  w=$1
  aps=$2
  stas=$3
  meshes=$4
  block "$w/overview" rizuvu
  block "$w/proc-net-wireless" cat /proc/net/wireless
  truth_scan "$w" $stas $meshes
  for i in $aps; do truth_ap "$w" "$i"; done
  for i in $stas $meshes; do truth_sta "$w" "$i"; done
  for i in $aps $stas $meshes hwsim0; do
    truth_sysfs "$w" "$i"
    rizuvu_all "$w" "$i"
  done
  rizuvu_scans "$w" $aps $stas $meshes hwsim0
  echo "@@BEGIN $w/roles"
  echo "ap=$aps"
  echo "sta=$stas"
  echo "mesh=$meshes"
  echo "@@END $w/roles"
}

# phyname through a UCI wireless file: three sections naming phy0 by path,
# the second phy by its address and the third by name.
record_phynames() {
  w=$1
  set -- $(ls /sys/class/ieee80211)
  dev=$(readlink -f "/sys/class/ieee80211/$1/device")
  mkdir -p /tmp/uci
  cat > /tmp/uci/wireless <<EOF
config wifi-device 'bypath'
	option path '${dev#/sys/devices/}'

config wifi-device 'byaddr'
	option macaddr '$(tr a-f A-F < "/sys/class/ieee80211/$2/macaddress")'

config wifi-device 'byname'
	option phy '$3'

config wifi-iface 'iface'
	option device 'bypath'
EOF
  echo "@@BEGIN $w/phys"
  echo "bypath=$1"
  echo "byaddr=$2"
  echo "byname=$3"
  echo "@@END $w/phys"
  for s in bypath byaddr byname iface nosuch; do
    block "$w/phyname-$s" env UCI_CONFDIR=/tmp/uci rizuvu nl80211 phyname "$s"
  done
}

# World A, Germany: a 2.4 GHz WPA2-PSK access point with a second WPA/WPA2
# BSS, a 5 GHz VHT80 access point with WPA2-PSK and SAE and PMF, an HT, a
# VHT and a legacy station, and two open mesh points.
world_a() {
  load_radios DE 7
  c=/tmp/w
  ap_conf $c/a0.conf wlan0 ssid=kern-psk hw_mode=g channel=6 ieee80211n=1 \
    wpa=2 wpa_key_mgmt=WPA-PSK rsn_pairwise=CCMP wpa_passphrase=kernel-stage-1 \
    bss=wlan0b ctrl_interface=/var/run/hostapd ssid=kern-mixed \
    wpa=3 wpa_key_mgmt=WPA-PSK wpa_pairwise=TKIP rsn_pairwise=CCMP \
    wpa_passphrase=kernel-stage-2
  ap_conf $c/a1.conf wlan1 ssid=kern-vht hw_mode=a channel=36 country_code=DE \
    ieee80211n=1 ieee80211ac=1 'ht_capab=[HT40+]' vht_oper_chwidth=1 \
    vht_oper_centr_freq_seg0_idx=42 wpa=2 'wpa_key_mgmt=WPA-PSK SAE' \
    rsn_pairwise=CCMP ieee80211w=1 wpa_passphrase=kernel-stage-3
  start_ap wlan0 $c/a0.conf
  start_ap wlan1 $c/a1.conf
  wait_ap wlan0
  wait_ap wlan1
  sta_conf $c/s2.conf 'ssid="kern-psk"' 'psk="kernel-stage-1"' key_mgmt=WPA-PSK
  sta_conf $c/s3.conf 'ssid="kern-vht"' 'sae_password="kernel-stage-3"' \
    key_mgmt=SAE ieee80211w=2
  sta_conf $c/s4.conf 'ssid="kern-mixed"' 'psk="kernel-stage-2"' key_mgmt=WPA-PSK \
    disable_ht=1
  sta_conf $c/m5.conf 'ssid="kern-mesh"' mode=5 frequency=2437 key_mgmt=NONE
  start_sta wlan2 $c/s2.conf
  start_sta wlan3 $c/s3.conf
  start_sta wlan4 $c/s4.conf
  start_sta wlan5 $c/m5.conf
  start_sta wlan6 $c/m5.conf
  for i in wlan2 wlan3 wlan4 wlan5 wlan6; do wait_state $i COMPLETED; done
  # some traffic over each link, for the counters and rates
  sleep 3
  echo "@@NOTE world A up at $(cut -d" " -f1 /proc/uptime) s"
  record_world A "wlan0 wlan0b wlan1" "wlan2 wlan3 wlan4" "wlan5 wlan6"
  record_phynames A
  stop_daemons
}

# World B, United States: an open HE access point on 2.4 GHz channel 1 with
# an HE and a legacy station, a WPA3-SAE-only VHT80 access point on channel
# 149 with legacy, HT and VHT stations, one of which leaves between two
# station lists. Its daemons stay up for the web checks.
world_b() {
  load_radios US 7
  c=/tmp/w
  ap_conf $c/b0.conf wlan0 ssid=kern-open hw_mode=g channel=1 country_code=US \
    ieee80211n=1 ieee80211ax=1
  ap_conf $c/b1.conf wlan1 ssid=kern-sae hw_mode=a channel=149 country_code=US \
    ieee80211n=1 ieee80211ac=1 'ht_capab=[HT40+]' vht_oper_chwidth=1 \
    vht_oper_centr_freq_seg0_idx=155 wpa=2 wpa_key_mgmt=SAE rsn_pairwise=CCMP \
    ieee80211w=2 sae_password=kernel-stage-4
  start_ap wlan0 $c/b0.conf
  start_ap wlan1 $c/b1.conf
  wait_ap wlan0
  wait_ap wlan1
  sta_conf $c/t2.conf 'ssid="kern-open"' key_mgmt=NONE
  sta_conf $c/t3.conf 'ssid="kern-open"' key_mgmt=NONE disable_ht=1
  sta_conf $c/t4.conf 'ssid="kern-sae"' 'sae_password="kernel-stage-4"' key_mgmt=SAE \
    ieee80211w=2 disable_ht=1
  sta_conf $c/t5.conf 'ssid="kern-sae"' 'sae_password="kernel-stage-4"' key_mgmt=SAE \
    ieee80211w=2 disable_vht=1
  sta_conf $c/t6.conf 'ssid="kern-sae"' 'sae_password="kernel-stage-4"' key_mgmt=SAE \
    ieee80211w=2
  for i in 2 3 4 5 6; do start_sta wlan$i $c/t$i.conf; done
  for i in wlan2 wlan3 wlan4 wlan5 wlan6; do wait_state $i COMPLETED; done
  sleep 3
  echo "@@NOTE world B up at $(cut -d" " -f1 /proc/uptime) s"
  record_world B "wlan0 wlan1" "wlan2 wlan3 wlan4 wlan5 wlan6" ""
  # The station leaves, and the access point lets it go at once: the radios
  # may still be on the scans rizuvu stopped waiting for, and a leaving
  # station's frame sent on another channel is never heard.
  wpa_cli -i wlan6 disconnect >/dev/null
  hostapd_cli -i wlan1 deauthenticate "$(cat /sys/class/net/wlan6/address)" >/dev/null
  n=0
  while [ $n -lt 100 ] && hostapd_cli -i wlan1 all_sta | grep -qi "$(cat /sys/class/net/wlan6/address)"; do
    sleep 0.1
    n=$((n + 1))
  done
  block "B/wlan1/hostapd-stations-after" hostapd_cli -i wlan1 all_sta
  block "B/wlan1/rizuvu-assoclist-after" rizuvu wlan1 assoclist
  record_phynames B
}
