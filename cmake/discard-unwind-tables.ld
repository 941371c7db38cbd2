/* Added to the program's link (an augmenting script: the default one stays).
   The program has no exceptions and no unwinder: the unwind tables that the
   C run time's start-up objects bring are never read. Their registration with
   a shared libgcc, should one be loaded at start-up, is given a null table,
   which libgcc skips. */
SECTIONS { /DISCARD/ : { *(.eh_frame) } } INSERT AFTER .text;
