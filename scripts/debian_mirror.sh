# The Debian archive this machine's apt uses, for the chroots made of other
# releases than the machine's own; sourced (POSIX sh).
#
#   debian_mirror_uri
#
# prints DORVANEL_DEBIAN_MIRROR if it is set (a URL), else the first URI of
# the main archive (not the security one) in /etc/apt/sources.list.d/*.sources
# or /etc/apt/sources.list; status 1 when there is none.
debian_mirror_uri() {
  if [ -n "${DORVANEL_DEBIAN_MIRROR:-}" ]; then
    printf '%s\n' "$DORVANEL_DEBIAN_MIRROR"
    return 0
  fi
  mirror_uri=$(
    { for sources in /etc/apt/sources.list.d/*.sources; do
        [ -f "$sources" ] && sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' "$sources"
      done
      [ -f /etc/apt/sources.list ] &&
        sed -n 's/^deb[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]\{1,\}\)\{0,1\}\([^[:space:]]*\).*/\2/p' /etc/apt/sources.list
    } 2>/dev/null | grep -v -e '-security' -e '^$' | grep '/debian/\{0,1\}$' | head -n 1)
  [ -n "$mirror_uri" ] || return 1
  printf '%s\n' "$mirror_uri"
}
