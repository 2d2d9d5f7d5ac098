#!/usr/bin/env bash
# An install that fails half-way must leave the services as they were:
# scripts/install-deps --tests runs with an apt-get that does what package
# scripts do on install (ask policy-rc.d to start a service, enable a unit,
# enable an init script) and then fails. Afterwards install-deps must have
# failed too, its own policy-rc.d must have refused the start, the unit and
# the init script must be disabled again, a unit enabled before must still be
# enabled, and the machine's policy-rc.d must be as it was: one that lets
# everything start (so that only install-deps' own can have refused), or none,
# or one that a run killed half-way had put aside (its own still in place).
#
# Runs as root inside the throwaway root scripts/fresh-check makes, from the
# checkout's copy, while packages of --tests are missing (so install-deps
# reaches apt-get); not on a machine of your own.
set -euo pipefail
cd "$(dirname "$0")/../.."

probe=lh-probe
wants=/etc/systemd/system/multi-user.target.wants
policy=/usr/sbin/policy-rc.d
shim=$(mktemp -d)
found_policy=$shim/policy-rc.d.found
problems=()

remove_probes() {
  rm -f "$wants/$probe.service" "$wants/lh-kept.service" "$shim/verdict"
  update-rc.d -f "$probe" remove >/dev/null 2>&1 || true
  rm -f "/etc/init.d/$probe"
}
cleanup() {
  remove_probes
  if [ -e "$found_policy" ]; then mv -f "$found_policy" "$policy"; else rm -f "$policy"; fi
  rm -rf "$shim"
}
trap cleanup EXIT
if [ -e "$policy" ]; then mv "$policy" "$found_policy"; fi

cat >"$shim/apt-get" <<SHIM
#!/bin/sh
[ "\$1" = update ] && exit 0
# What a service's package scripts do on install, then a failed download.
$policy $probe start
echo \$? >"$shim/verdict"
ln -s /lib/systemd/system/$probe.service "$wants/$probe.service"
cat >/etc/init.d/$probe <<'INIT'
#!/bin/sh
### BEGIN INIT INFO
# Provides:          $probe
# Required-Start:
# Required-Stop:
# Default-Start:     2 3 4 5
# Default-Stop:      0 1 6
# Short-Description: a probe of scripts/install-deps
### END INIT INFO
exit 0
INIT
chmod 755 /etc/init.d/$probe
update-rc.d $probe defaults >/dev/null
echo "E: Failed to fetch (a probe of scripts/install-deps)" >&2
exit 100
SHIM
chmod 755 "$shim/apt-get"

failed_install() {  # failed_install permissive|none|killed: the machine's own policy-rc.d
  local machine=$1 expected=$shim/policy-rc.d.$1
  rm -f "$policy"
  if [ "$machine" != none ]; then
    printf '#!/bin/sh\n# lets everything start\nexit 0\n' >"$policy"
    chmod 755 "$policy"
    cp -p "$policy" "$expected"
  fi
  if [ "$machine" = killed ]; then
    mv "$policy" "$policy.kept-by-lookhaven"
    printf '#!/bin/sh\n%s\nexit 101\n' "$(sed -n 's/^ours="\(.*\)"$/\1/p' scripts/install-deps)" >"$policy"
    chmod 755 "$policy"
  fi
  mkdir -p "$wants"
  ln -s /lib/systemd/system/lh-kept.service "$wants/lh-kept.service"

  if PATH=$shim:$PATH scripts/install-deps --tests; then
    problems+=("$machine: install-deps reported success for a failed install")
  fi
  [ "$(cat "$shim/verdict" 2>/dev/null)" = 101 ] ||
    problems+=("$machine: the start during the install was not refused (policy-rc.d answered $(cat "$shim/verdict" 2>/dev/null || echo nothing))")
  [ ! -L "$wants/$probe.service" ] || problems+=("$machine: the unit the install enabled is still enabled")
  ! compgen -G "/etc/rc[2345].d/S[0-9][0-9]$probe" >/dev/null ||
    problems+=("$machine: the init script the install enabled still has start links")
  [ -L "$wants/lh-kept.service" ] || problems+=("$machine: a unit enabled before the install was disabled")
  if [ -e "$expected" ]; then
    cmp -s "$expected" "$policy" || problems+=("$machine: the machine's policy-rc.d was not put back")
  else
    [ ! -e "$policy" ] || problems+=("$machine: a policy-rc.d was left where there was none")
  fi
  ! compgen -G "$policy.*" >/dev/null || problems+=("$machine: left behind: $(echo "$policy".*)")
  remove_probes
}

failed_install permissive
failed_install none
failed_install killed

if [ ${#problems[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}"
  exit 1
fi
echo "a failed install left the services as they were (with a policy-rc.d of the machine's, without, and after a killed run)"
