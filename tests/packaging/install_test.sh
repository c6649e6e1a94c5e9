#!/bin/sh
# Installs the build into a scratch prefix, as the package does, and checks what lands
# there: every file the package promises, nothing of the tests, a manual page in English
# and in Russian for every program, menu entries that start programs which are installed
# and name an icon which is, and documentation whose links hold where it is installed and
# which has every file the programs' texts and pages send the operator to.
#   install_test.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/otbor
bin/otbor-calibrate
bin/otbor-guard
bin/otbor-logger
bin/otbor-mqtt
bin/otbor-report
bin/otbor-sim
lib/systemd/user/otbor-logger.service
lib/systemd/user/otbor-mqtt.service
share/applications/otbor-calibrate.desktop
share/applications/otbor-report.desktop
share/applications/otbor.desktop
share/doc/otbor/README.md
share/doc/otbor/changelog.gz
share/doc/otbor/copyright
share/doc/otbor/docs/en/README.md
share/doc/otbor/docs/en/building-and-testing.md
share/doc/otbor/docs/en/layout.md
share/doc/otbor/docs/en/run-program.md
share/doc/otbor/docs/en/simulated-column.md
share/doc/otbor/docs/en/small-files.md
share/doc/otbor/docs/en/start-up.md
share/doc/otbor/docs/en/status-file-and-mqtt.md
share/doc/otbor/docs/en/test-infrastructure.md
share/doc/otbor/docs/en/timing.md
share/doc/otbor/docs/ru/README.md
share/doc/otbor/docs/ru/calibration.md
share/doc/otbor/docs/ru/closing.md
share/doc/otbor/docs/ru/demo.md
share/doc/otbor/docs/ru/heater.md
share/doc/otbor/docs/ru/install.md
share/doc/otbor/docs/ru/journal.md
share/doc/otbor/docs/ru/logger.md
share/doc/otbor/docs/ru/open-time.md
share/doc/otbor/docs/ru/phone.md
share/doc/otbor/docs/ru/problems.md
share/doc/otbor/docs/ru/pulses.md
share/doc/otbor/docs/ru/report.md
share/doc/otbor/docs/ru/run-program.md
share/doc/otbor/docs/ru/sensor-file.md
share/doc/otbor/docs/ru/sim.md
share/doc/otbor/docs/ru/sound.md
share/doc/otbor/docs/ru/valve.md
share/doc/otbor/logger.env.example
share/icons/hicolor/scalable/apps/otbor.svg
share/otbor/home-assistant/otbor-notify.yaml"
programs=$(printf '%s\n' "$expected" | sed -n 's|^bin/||p')
pages=$(for program in $programs; do
    echo "share/man/man1/$program.1.gz"
    echo "share/man/ru/man1/$program.1.gz"
done)
expected=$(printf '%s\n%s\n' "$expected" "$pages" | LC_ALL=C sort)
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
    echo "installed files differ from the package's list:" >&2
    printf '%s\n' "$actual" | diff -u - /dev/fd/3 3<<LIST >&2 || true
$expected
LIST
    exit 1
fi

for entry in "$prefix"/share/applications/*.desktop; do
    if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$prefix/bin/$program" ] || { echo "$entry starts $program, which is not installed" >&2; exit 1; }
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        { echo "$entry names the icon $icon, which is not installed" >&2; exit 1; }
    # The name is in Cyrillic: a line with bytes beyond ASCII.
    grep '^Name=' "$entry" | LC_ALL=C grep -q '[^ -~]' ||
        { echo "$entry has no Russian name" >&2; exit 1; }
done

# Each page is the program's own and reads without a troff warning, on a terminal
# that shows Cyrillic and on one that does not; the Russian one has Russian headings.
for program in $programs; do
    for page in "$prefix/share/man/man1/$program.1.gz" "$prefix/share/man/ru/man1/$program.1.gz"; do
        gzip -dc "$page" | grep -q "^\.TH \"$program\" \"1\"" ||
            { echo "$page is not the manual page of $program" >&2; exit 1; }
        for locale in C C.UTF-8; do
            warnings=$(LANG=$locale LC_ALL= MANPAGER=cat man --warnings -l "$page" 2>&1 >/dev/null)
            [ -z "$warnings" ] ||
                { echo "$page under LANG=$locale: $warnings" >&2; exit 1; }
        done
    done
    gzip -dc "$prefix/share/man/ru/man1/$program.1.gz" | grep -q '^\.SH ИМЯ$' ||
        { echo "the Russian manual page of $program is not in Russian" >&2; exit 1; }
done

# The README, the manual and the guide link to each other by relative paths.
python3 "$(dirname "$0")/doc_links.py" "$prefix/share/doc/otbor"
# A path under /usr/share/doc/otbor/ in a program's text, a manual page or the blueprint
# is a file the package installs there.
cited=$(find "$prefix" -type f ! -path "$prefix/share/doc/*" | while read -r file; do
    case "$file" in *.gz) gzip -dc "$file" ;; *) cat "$file" ;; esac
done | LC_ALL=C sed -e 's/\\[&]//g' -e 's/\\-/-/g' | LC_ALL=C grep -ao '/usr/share/doc/otbor/[A-Za-z0-9_./-]*' |
    sed 's/\.$//' | LC_ALL=C sort -u)
[ -n "$cited" ] || { echo "nothing installed names a file of /usr/share/doc/otbor" >&2; exit 1; }
for path in $cited; do
    [ -f "$prefix/share/doc/otbor/${path#/usr/share/doc/otbor/}" ] ||
        { echo "$path is named by an installed file but not installed" >&2; exit 1; }
done

gzip -t "$prefix/share/doc/otbor/changelog.gz"
echo "installed files, manual pages, menu entries and documentation are as the package promises"
