# The conversion as a user might write it in awk, the peer bench/run
# sets zirk against: the header, each side's preamble and its records as
# "B1 X Y " (X negated on the bottom side, references beginning with U
# left out), the footer, every line ending in CR LF. Enough for the
# bench's files and the example, not every rule of the format.
#
#   mawk -f bench/convert.awk placement.ins > script.cmd
BEGIN { ORS = "\r\n"; print "LOGFILE "; print "Command GRID 0  "; print "Text 1 1 " }
{ sub(/\r$/, "") }
/^\$END/ { exit }
/^\$SMD-TOP/ { side = 1; preamble("%SMD-TOP ", "Opcode 81 1 ", "Opcode 82 0 "); next }
/^\$SMD-BOTTOM/ { side = -1; preamble("%SMD-BOTTOM ", "Opcode 81 0 ", "Opcode 82 1 "); next }
/^\$/ { side = 0; next }
side == 0 || /\*/ || /^ *U/ { next }
{
    x = int($2)
    if (side < 0)
        x = x < 0 ? -x : "-" x
    print "B1 " x " " int($3) " "
}
END { print "Command GRID 0  "; print "Text 25 25 " }

function preamble(marker, mask_81, mask_82) {
    print marker; print "Command MASK"; print mask_81; print mask_82; print "Opcode 183 0 "
    print "Command ZIRK "; print "Command COMP "
}
