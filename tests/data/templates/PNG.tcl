# A PNG file: the signature, then chunks up to IEND.
big_endian
requires 0 "89 50 4E 47 0D 0A 1A 0A"
hex 8 "Signature"
while {![end]} {
    section "Chunk"
    set size [uint32 "Length"]
    set type [str 4 ascii "Type"]
    if {$type eq "IHDR"} {
        uint32 "Width"
        uint32 "Height"
        uint8 "Bit depth"
        uint8 "Colour type"
        uint8 "Compression"
        uint8 "Filter"
        uint8 "Interlace"
    } elseif {$size > 0} {
        bytes $size "Data"
    }
    hex 4 "CRC"
    endsection
    if {$type eq "IEND"} break
}
