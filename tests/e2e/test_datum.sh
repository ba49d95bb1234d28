#!/usr/bin/env bash
# GPS positions in (TAVROK_DATUM): a run fed WGS84 or ETRS89 records gives the grid values of the
# same run fed the OSGB36 positions that PROJ's cs2cs gives for them, and lists the positions as
# they were given; the screen says which transformation and how accurate, and which better one was
# passed over and why: no grid, a network that cannot be reached, a grid file that is broken; a
# position outside its area ends a batch run after the lines before it, and a typed one is asked
# for again; many threads give the bytes of one, and the bytes of 10,000 positions are those the
# program gave before its datum shift was made faster; unset, empty or OSGB36 is the run without
# the variable, byte for byte; any other value ends the run at start.
#
# PROJ's network access is off and its user folder empty (tests/CMakeLists.txt), so without a
# grid installed system-wide PROJ uses the Helmert transformation, which the records below were
# made with; where PROJ says it uses another, the cases that compare numbers are skipped.
source "$(dirname "$0")/lib.sh"

# Ten GPS positions over Great Britain (London, Edinburgh, Land's End, John o' Groats, Lerwick,
# Norwich, Cardiff, Stornoway, Lowestoft and the Ordnance Survey's worked example of the Helmert
# transformation), as batch records with CR LF.
gps_records() {
    printf '%s\r\n' N5130.48234,W00007.68414 N5556.91660,W00311.99580 N5004.11600,W00542.96600 \
        N5838.23800,W00304.13400 N6009.18000,W00108.95800 N5237.85400,E00117.84400 \
        N5128.89600,W00310.74600 N5812.54000,W00623.09400 N5228.86600,E00145.76200 \
        N5336.71942146,W00139.86653358
}
# The same positions on OSGB36: the records above in decimal degrees through
#   cs2cs -f %.9f EPSG:4326 EPSG:4277
# (PROJ 9.1.1, Helmert; the same from EPSG:4258), written back as records with minutes to seven
# decimals (1e-7 minutes is 0.2 mm).
osgb36_records() {
    printf '%s\r\n' N5130.4517201,W00007.5877517 N5556.9200510,W00311.9104130 \
        N5004.0797782,W00542.9104578 N5838.2606961,W00304.0398896 N6009.2119162,W00108.8423297 \
        N5237.8297608,E00117.9531901 N5128.8678448,W00310.6706455 N5812.5620538,W00623.0285014 \
        N5228.8402190,E00145.8739840 N5336.7049525,W00139.7756886
}
# A listing's lines without their latitude and longitude (the first 22 bytes), header dropped.
grid_columns() { tail -n +2 "$1" | LC_ALL=C cut -c23-; }
# And only their latitude and longitude.
given_columns() { tail -n +2 "$1" | LC_ALL=C cut -c1-22; }

helmert_note=$'WGS84 to OSGB36, 2 m; OSTN15 grid missing:\nInverse of OSGB36 to WGS 84 (6), EPSG:1314'
# What standard error tells of it, where the screen is not seen.
helmert_account() {
    printf 'tavrok: WGS84 to OSGB36, 2 m; OSTN15 grid %s: Inverse of OSGB36 to WGS 84 (6), EPSG:1314 (not taken: Inverse of OSGB36 to WGS 84 (9), EPSG:7710, accuracy 1 m: OSTN15 grid %s: %s)\n' "$1" "$1" "$2"
}
helmert=yes

new_case values_that_are_no_datum
copy_examples
for value in xyz "WGS 84" EPSG:4326 "wgs84 " OSGB 4326; do
    TAVROK_DATUM=$value run_tavrok /I points.txt
    expect_status 1
    expect_file_text out.txt \
        '\nTAVROK_DATUM="%s" is not a datum: it takes OSGB36, WGS84 or ETRS89\n\n' "$value"
    expect_no_file TAVROK.RES
done

# PROJ without its database: the run ends at start with PROJ's words, nothing drawn or created, and
# nothing of PROJ's own on standard error.
new_case proj_without_its_database
copy_examples
PROJ_DATA=$CASE_DIR/none PROJ_LIB=$CASE_DIR/none TAVROK_DATUM=WGS84 run_tavrok /I points.txt
expect_status 1
expect_contains out.txt "TAVROK_DATUM=WGS84: PROJ has no way from WGS84 to OSGB36 ("
expect_contains out.txt "proj.db"  # PROJ's own words, "Cannot find proj.db" in 9.1
# Standard output is not a terminal, so standard error is told the message too: one line of the
# program's, and nothing of PROJ's own log.
if [ "$(wc -l < err.txt)" -eq 1 ] &&
    grep -q '^tavrok: TAVROK_DATUM=WGS84: PROJ has no way from WGS84 to OSGB36 (.*proj\.db' err.txt; then
    pass
else
    fail "standard error holds: $(cat err.txt)"
fi
expect_no_file TAVROK.RES

# TAVROK_PROJ_LIBRARY names the library to load instead of the soname the program was built for: a
# library that is not there or is not PROJ ends the run at start with the variable, its value and
# what was wrong; PROJ itself named by its path lists what the run without the variable lists.
# value (@ for the case folder) | the message's words after "OSGB36 ("
while IFS='|' read -r name value said; do
    new_case "proj_library_$name"
    copy_examples
    value=${value//@/$CASE_DIR}
    said=${said//@/$CASE_DIR}
    TAVROK_PROJ_LIBRARY=$value TAVROK_DATUM=WGS84 run_tavrok /I points.txt
    expect_status 1
    expect_file_text err.txt 'tavrok: TAVROK_DATUM=WGS84: PROJ has no way from WGS84 to OSGB36 (%s)\n' "$said"
    expect_no_file TAVROK.RES
done <<'TABLE'
not_there|libnope.so.9|TAVROK_PROJ_LIBRARY=libnope.so.9: cannot open shared object file: No such file or directory
path_not_there|@/none/libproj.so|TAVROK_PROJ_LIBRARY=@/none/libproj.so: cannot open shared object file: No such file or directory
not_proj|libm.so.6|TAVROK_PROJ_LIBRARY=libm.so.6 has no proj_context_create
TABLE

new_case proj_library_named_by_its_path
copy_examples
proj_path=$(ldconfig -p 2> /dev/null | awk '/libproj\.so\.[0-9]+ / { print $NF; exit }')
head -n 6 points.txt > inside.txt  # the examples' seventh position lies outside the shift's area
if [ -n "$proj_path" ]; then
    TAVROK_DATUM=WGS84 run_tavrok /I inside.txt /O default.res
    expect_status 0
    TAVROK_PROJ_LIBRARY=$proj_path TAVROK_DATUM=WGS84 run_tavrok /I inside.txt /O named.res
    expect_status 0
    expect_same_file NAMED.RES DEFAULT.RES
else
    echo "SKIP proj_library_named_by_its_path: ldconfig names no libproj"
fi

new_case osgb36_or_empty_is_the_run_without_it
# The program is not linked to PROJ (it opens it for GPS positions only), so a run without them
# loads none of PROJ's forty-odd libraries.
if ldd "$TAVROK_BIN" | grep -q 'libproj'; then fail "the program is linked to PROJ"; else pass; fi
copy_examples
for value in OSGB36 osgb36 ""; do
    rm -f TAVROK.RES
    TAVROK_DATUM=$value run_tavrok /I points.txt
    expect_status 0
    expect_same_file TAVROK.RES "$GOLDEN/example.res"
    expect_same_file out.txt "$GOLDEN/batch_screen.txt"
    expect_file_text err.txt ''
done

new_case gps_records_give_the_grid_of_cs2cs_positions
cp "$EXAMPLES/FS-OS.DAT" .
gps_records > gps.txt
osgb36_records > osgb.txt
TAVROK_DATUM=WGS84 run_tavrok /I gps.txt /O gps.res
expect_status 0
note=$(sed -n '10,11p' out.txt | sed 's/^ *//')
if [ "$note" != "$helmert_note" ]; then
    helmert=no
    echo "SKIP the comparisons with cs2cs: PROJ uses another transformation: $note"
fi
# The note stands in the blank rows above the batch panel, which is where it always is.
expect_row_of() { [ "$(sed -n "$2p" "$1")" = "$3" ] && pass || fail "row $2 of $1: $(sed -n "$2p" "$1")"; }
expect_row_of out.txt 12 "$(sed -n 12p "$GOLDEN/batch_screen.txt")"
expect_row_of out.txt 9 "$(sed -n 9p "$GOLDEN/batch_screen.txt")"
if [ "$helmert" = yes ]; then
    expect_row_of out.txt 10 "                WGS84 to OSGB36, 2 m; OSTN15 grid missing:"
    expect_row_of out.txt 11 "                Inverse of OSGB36 to WGS 84 (6), EPSG:1314"
    run_tavrok /I osgb.txt /O osgb.res
    expect_status 0
    expect_same_file <(grid_columns GPS.RES) <(grid_columns OSGB.RES)
    # The positions are listed as they were given: as a run that takes them as OSGB36 lists them.
    run_tavrok /I gps.txt /O plain.res
    expect_same_file <(given_columns GPS.RES) <(given_columns PLAIN.RES)
    # ...whose grid values lie a hundred metres or so away.
    if cmp -s <(grid_columns GPS.RES) <(grid_columns PLAIN.RES); then fail "not shifted"; else pass; fi
    # ETRS89, through WGS84 when there is no grid: the same lines, the note its own.
    TAVROK_DATUM=etrs89 run_tavrok /I gps.txt /O etrs.res
    expect_status 0
    expect_same_file ETRS.RES GPS.RES
    expect_row_of out.txt 10 "                ETRS89 to OSGB36, 3 m; OSTN15 grid missing:"
    expect_row_of out.txt 11 "                EPSG:1149 + inverse of EPSG:1314"
fi

new_case a_position_outside_the_area_ends_the_run
cp "$EXAMPLES/FS-OS.DAT" .
{ gps_records; printf 'N4851.396,E00221.132\r\n'; gps_records; } > gps.txt  # Paris, then more
gps_records > good.txt
TAVROK_DATUM=WGS84 run_tavrok /I gps.txt
expect_status 1
expect_contains out.txt "Position outside datum shift area in module TAVROK   at address 1330:0010"
TAVROK_DATUM=WGS84 run_tavrok /I good.txt /O good.res
expect_same_file TAVROK.RES GOOD.RES

new_case many_threads_give_the_bytes_of_one
cp "$EXAMPLES/FS-OS.DAT" .
for ((i = 0; i < 400; i++)); do gps_records; done > big.txt  # past the 64 KiB of one thread
{ cat big.txt; printf 'N4851.396,E00221.132\r\n'; cat big.txt; } > bad.txt
for input in big.txt bad.txt; do
    for threads in 1 12; do
        mkdir -p "$input.$threads"
        cp FS-OS.DAT "$input" "$input.$threads/"
        (cd "$input.$threads" && TAVROK_DATUM=WGS84 TAVROK_THREADS=$threads run_tavrok /I "$input" &&
            echo "$status" > status)
    done
    for file in "$input.1"/*; do expect_same_file "$file" "$input.12/${file#"$input.1"/}"; done
done
expect_file_text big.txt.1/status '0\n'
expect_file_text bad.txt.1/status '1\n'
expect_contains bad.txt.12/out.txt "Position outside datum shift area"

new_case results_on_standard_output_tell_it_on_standard_error
cp "$EXAMPLES/FS-OS.DAT" .
gps_records > gps.txt
TAVROK_DATUM=WGS84 run_tavrok /I gps.txt /O /dev/stdout
expect_status 0
if [ "$helmert" = yes ]; then
    expect_file_text err.txt '%s\n' \
        "$(helmert_account missing 'hgridshift: could not find required grid(s).')"
fi
expect_contains out.txt "Latitude  Longitude"

# Typed positions: the entry panel says it in its empty rows 11 and 12, the echo shows what was
# typed, and the grid values are those of the shifted position (London above: 530008E, 180451N).
new_case typed_positions
cp "$EXAMPLES/FS-OS.DAT" .
export TAVROK_DATUM=WGS84
start_in_tmux
unset TAVROK_DATUM
wait_for "Enter Latitude"
capture
if [ "$helmert" = yes ]; then
    expect_row 11 "              ║ WGS84 to OSGB36, 2 m; OSTN15 grid missing:     ║"
    expect_row 12 "              ║ Inverse of OSGB36 to WGS 84 (6), EPSG:1314     ║"
fi
expect_style 11 15 50 "93/44"
expect_row 10 "$(sed -n 10p "$GOLDEN/entry_screen.txt")"
expect_row 13 "$(sed -n 13p "$GOLDEN/entry_screen.txt")"
type_text "51 30.48234"
keys Enter
wait_for "Enter Longitude"
type_text "0 7.68414"
keys Enter
wait_for "W/E?"
keys w
wait_for "Press RETURN"
capture
expect_row 13 "              ║                 Latitude    51° 30.48'N        ║"
expect_row 14 "              ║                Longitude     0°  7.68'W        ║"
if [ "$helmert" = yes ]; then
    expect_row 19 "              ║         OS national grid    530008E            ║"
    expect_row 20 "              ║              coordinates    180451N            ║"
fi
keys Escape
wait_exit
expect_status 0
expect_terminal_restored

# A typed position outside the area (62 degrees north) is the user's slip: the panel says so on its
# datum rows and asks for the position again from its latitude; the run goes on, and the next
# position, inside the area, gets its results, with the usual rows back.
new_case typed_position_outside_the_area_is_asked_again
cp "$EXAMPLES/FS-OS.DAT" .
export TAVROK_DATUM=wgs84
start_in_tmux /O
unset TAVROK_DATUM
wait_for "Enter Latitude"
type_text "62 0 0"
keys Enter
wait_for "Enter Longitude"
type_text "1 0 0"
keys Enter
wait_for "W/E?"
keys w
wait_for "Position outside datum shift area of"
capture
expect_row 11 "              ║ Position outside datum shift area of           ║"
expect_row 13 "$(sed -n 13p "$GOLDEN/entry_screen.txt")"
expect_row 14 "$(sed -n 14p "$GOLDEN/entry_screen.txt")"
if [ "$helmert" = yes ]; then
    expect_row 12 "              ║ Inverse of OSGB36 to WGS 84 (6), EPSG:1314     ║"
fi
expect_style 11 15 50 "93/44"
type_text "51 30.48234"
keys Enter
wait_for "Enter Longitude"
type_text "0 7.68414"
keys Enter
wait_for "W/E?"
keys w
wait_for "Press RETURN"
capture
if grep -qF "Position outside" screen.txt; then fail "the note stayed beside the results"; else pass; fi
expect_row 13 "              ║                 Latitude    51° 30.48'N        ║"
if [ "$helmert" = yes ]; then
    expect_row 11 "              ║ WGS84 to OSGB36, 2 m; OSTN15 grid missing:     ║"
    expect_row 12 "              ║ Inverse of OSGB36 to WGS 84 (6), EPSG:1314     ║"
    expect_row 19 "              ║         OS national grid    530008E            ║"
fi
keys Escape
wait_exit
expect_status 0
expect_terminal_restored
# Only the shifted position is listed.
if [ "$(tail -n +2 TAVROK.RES | wc -l)" -eq 1 ] && tail -n 1 TAVROK.RES | grep -q '^51'; then pass; else
    fail "the results file holds: $(cat TAVROK.RES)"
fi

# With PROJ's network on and nothing listening where it fetches grids, the run takes the Helmert
# transformation at once and says why the OSTN15 grid was passed over: the same lines as offline.
new_case network_that_cannot_be_reached
cp "$EXAMPLES/FS-OS.DAT" .
gps_records > gps.txt
TAVROK_DATUM=WGS84 run_tavrok /I gps.txt /O offline.res
expect_status 0
mkdir -p proj-user
PROJ_NETWORK=ON PROJ_NETWORK_ENDPOINT=http://127.0.0.1:9 PROJ_USER_WRITABLE_DIRECTORY=$CASE_DIR/proj-user \
    TAVROK_DATUM=WGS84 run_tavrok /I gps.txt /O /dev/stdout
expect_status 0
# PROJ's words end with curl's, which tell how long the refusal took: up to the address.
if [ "$helmert" = yes ]; then
    account=$(helmert_account missing "Cannot open http://127.0.0.1:9/uk_os_OSTN15_NTv2_OSGBtoETRS.tif: ")
    expect_contains err.txt "${account%)}"
    [ "$(wc -l < err.txt)" -eq 1 ] && pass || fail "standard error holds: $(cat err.txt)"
fi
expect_same_file out.txt OFFLINE.RES
PROJ_NETWORK=ON PROJ_NETWORK_ENDPOINT=http://127.0.0.1:9 PROJ_USER_WRITABLE_DIRECTORY=$CASE_DIR/proj-user \
    TAVROK_DATUM=ETRS89 run_tavrok /I gps.txt /O etrs.res
expect_status 0
expect_same_file ETRS.RES OFFLINE.RES
[ "$helmert" = yes ] && expect_row_of out.txt 10 "                ETRS89 to OSGB36, 3 m; OSTN15 grid missing:"

# A grid file under the OSTN15 grid's name in PROJ's data folder that is no grid: PROJ cannot read
# it, the Helmert transformation is taken, and the run says that the grid is unreadable.
new_case broken_grid_file
cp "$EXAMPLES/FS-OS.DAT" .
gps_records > gps.txt
proj_data=$(projinfo --searchpaths 2> /dev/null | tail -1)
if [ -f "$proj_data/proj.db" ]; then
    mkdir grids
    printf 'II*\0this is no grid\n%.0s' {1..200} > grids/uk_os_OSTN15_NTv2_OSGBtoETRS.tif
    PROJ_DATA=$CASE_DIR/grids:$proj_data PROJ_LIB=$CASE_DIR/grids:$proj_data TAVROK_DATUM=WGS84 \
        run_tavrok /I gps.txt /O /dev/stdout
    expect_status 0
    if [ "$helmert" = yes ]; then
        expect_contains err.txt "tavrok: WGS84 to OSGB36, 2 m; OSTN15 grid unreadable: Inverse of OSGB36 to WGS 84 (6), EPSG:1314 (not taken: Inverse of OSGB36 to WGS 84 (9), EPSG:7710, accuracy 1 m: OSTN15 grid unreadable: "
    fi
    TAVROK_DATUM=WGS84 run_tavrok /I gps.txt /O offline.res
    PROJ_DATA=$CASE_DIR/grids:$proj_data PROJ_LIB=$CASE_DIR/grids:$proj_data TAVROK_DATUM=WGS84 \
        run_tavrok /I gps.txt /O broken.res
    expect_same_file BROKEN.RES OFFLINE.RES
    expect_row_of out.txt 10 "                WGS84 to OSGB36, 2 m; OSTN15 grid unreadable:"
else
    echo "SKIP broken_grid_file: projinfo does not tell PROJ's data folder"
fi

# 10,000 GPS positions over the area (a fixed sequence) list the same bytes on one thread and on
# twelve, from WGS84 and ETRS89 alike, as the program listed before the shift was made faster
# (PROJ 9.1.1, Helmert: the digest of that listing).
new_case ten_thousand_positions_as_before
cp "$EXAMPLES/FS-OS.DAT" .
awk 'BEGIN {
    x = 20261222;
    for (i = 0; i < 10000; i++) {
        x = (x * 16807) % 2147483647; lat = 50 + 8.5 * x / 2147483647;
        x = (x * 16807) % 2147483647; lon = -6 + 7.7 * x / 2147483647;
        ld = int(lat); lm = (lat - ld) * 60;
        a = lon < 0 ? -lon : lon; od = int(a); om = (a - od) * 60;
        printf "N%02d%08.5f,%s%03d%08.5f\r\n", ld, lm, (lon < 0 ? "W" : "E"), od, om;
    }
}' > gps.txt
before=71ff0be3f8b1221842c9175122dc71a7
for datum in WGS84 ETRS89; do
    for threads in 1 12; do
        rm -f TAVROK.RES
        TAVROK_DATUM=$datum TAVROK_THREADS=$threads run_tavrok /I gps.txt
        expect_status 0
        sum=$(md5sum < TAVROK.RES | cut -d' ' -f1)
        if [ "$helmert" = no ] || [ "$sum" = "$before" ]; then pass; else
            fail "$datum on $threads threads listed other bytes: $sum"
        fi
    done
done

finish
