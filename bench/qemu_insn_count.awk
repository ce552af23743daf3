# Counts the guest instructions a program executed under qemu-user, from the log of
#   qemu-<arch> -d in_asm,exec,nochain -D LOG program ...
# "in_asm" lists every translated block once: an "IN:" line, then one line per guest
# instruction ("0x<address>:  <bytes>  <mnemonic> ..."). With chaining off, "exec" writes one
# line each time a block runs: "Trace <cpu>: <host address> [<cs_base>/<pc>/<flags>/<cflags>]".
# The total is the sum over blocks of (times run) x (instructions in the block); a block
# translated again at the same address keeps its latest length.
# Prints: "<instructions> <block runs> <runs of blocks never listed>".

function key(address) {
    sub(/^0x/, "", address)
    sub(/^0+/, "", address)
    return address
}

function close_block() {
    if (listing && first != "") {
        length_of[first] = count
    }
    listing = 0
}

/^IN:/ {
    close_block()
    listing = 1
    first = ""
    count = 0
    next
}

/^Trace / {
    close_block()
    split($4, parts, "/")
    runs[key(parts[2])]++
    next
}

listing && /^0x[0-9a-fA-F]+:/ {
    if (first == "") {
        address = $1
        sub(/:$/, "", address)
        first = key(address)
    }
    count++
    next
}

{ close_block() }

END {
    close_block()
    total = 0
    blocks = 0
    unknown = 0
    for (pc in runs) {
        blocks += runs[pc]
        if (pc in length_of) {
            total += runs[pc] * length_of[pc]
        } else {
            unknown += runs[pc]
        }
    }
    printf "%.0f %.0f %.0f\n", total, blocks, unknown
}
